import { asText } from './format';
import type { Topic } from './types';

/** Material for the topic is ready, so it can be chosen as the lesson of the day. */
export const isTopicReady = (topic: Topic): boolean => topic.status?.grounded === true;

/** The Spanish display name, or the topic code when there is none. */
export function topicLabel(topic: Topic): string {
  const spanish = asText(topic.name?.es).trim();
  return spanish !== '' ? spanish : asText(topic.slug);
}

function orderOf(topic: Topic): number {
  const order = topic.display_order;
  return typeof order === 'number' && !Number.isNaN(order) ? order : Number.POSITIVE_INFINITY;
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
