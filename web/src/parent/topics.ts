import type { Topic } from '../api/types';

/** Material for the topic is ready, so it can be chosen as the lesson of the day. */
export const isTopicReady = (topic: Topic): boolean => topic.status.grounded;

/** The Spanish display name, or the topic code when there is none. */
export function topicLabel(topic: Topic): string {
  const spanish = topic.name.es.trim();
  return spanish !== '' ? spanish : topic.slug;
}

function orderOf(topic: Topic): number {
  return topic.display_order ?? Number.POSITIVE_INFINITY;
}

/** Ready topics first, then by display order ascending; a topic without an order goes last in its group. */
export function sortTopics(topics: readonly Topic[]): Topic[] {
  return [...topics].sort(
    (a, b) => Number(isTopicReady(b)) - Number(isTopicReady(a)) || compareOrders(orderOf(a), orderOf(b)),
  );
}

function compareOrders(a: number, b: number): number {
  if (a === b) return 0;
  return a < b ? -1 : 1;
}
