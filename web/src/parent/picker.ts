// Lesson-of-the-day picker of one child: a pure state machine plus the model that performs its requests.
import type { AgendaItem, ApiResult, Topic, TopicsList } from '../api/types';
import { failureText } from './records';
import type { ParentApi } from './restApi';
import { StateCell } from './store';
import { isTopicReady, sortTopics, topicLabel } from './topics';

export type PickerState =
  | { kind: 'collapsed' }
  | { kind: 'loading' }
  | { kind: 'list'; topics: Topic[] }
  | { kind: 'saving'; label: string }
  | { kind: 'done'; title: string }
  | { kind: 'error'; message: string };

export type PickerEvent =
  | { type: 'open' } // collapsed: "Fijar la clase de hoy"
  | { type: 'relist' } // done: "Cambiar tema"; error: "Reintentar"
  | { type: 'close' } // list: "Cancelar" or "Cerrar"
  | { type: 'topicsAnswered'; result: ApiResult<TopicsList> | 'thrown' }
  | { type: 'choose'; topic: Topic }
  | { type: 'saveAnswered'; label: string; result: ApiResult<AgendaItem> | 'thrown' };

/** Shown when a request fails without a message of its own. */
export const PICKER_FAILED = 'Algo no salió bien.';

export const PICKER_COLLAPSED: PickerState = { kind: 'collapsed' };

/** The next state; an event that does not fit the current state leaves it unchanged. */
export function nextPickerState(state: PickerState, event: PickerEvent): PickerState {
  switch (event.type) {
    case 'open':
      return state.kind === 'collapsed' ? { kind: 'loading' } : state;
    case 'relist':
      return state.kind === 'done' || state.kind === 'error' ? { kind: 'loading' } : state;
    case 'close':
      return state.kind === 'list' ? PICKER_COLLAPSED : state;
    case 'topicsAnswered': {
      if (state.kind !== 'loading') return state;
      if (event.result === 'thrown') return { kind: 'error', message: PICKER_FAILED };
      if (!event.result.ok) return { kind: 'error', message: failureText(event.result.error, PICKER_FAILED) };
      return { kind: 'list', topics: sortTopics(event.result.data.topics) };
    }
    case 'choose':
      if (state.kind !== 'list' || !isTopicReady(event.topic)) return state;
      return { kind: 'saving', label: topicLabel(event.topic) };
    case 'saveAnswered': {
      if (state.kind !== 'saving') return state;
      if (event.result === 'thrown') return { kind: 'error', message: PICKER_FAILED };
      if (!event.result.ok) return { kind: 'error', message: failureText(event.result.error, PICKER_FAILED) };
      // The saved item's title, or the label sent when the answer lacks one.
      const title = event.result.data.title.trim();
      return { kind: 'done', title: title !== '' ? title : event.label };
    }
  }
}

export class LessonPickerModel {
  readonly state = new StateCell<PickerState>(PICKER_COLLAPSED);
  private requestNumber = 0;

  constructor(
    private readonly api: ParentApi,
    private readonly childId: string,
  ) {}

  private apply(event: PickerEvent): boolean {
    const before = this.state.get();
    this.state.set(nextPickerState(before, event));
    return this.state.get() !== before;
  }

  open(): void {
    if (this.apply({ type: 'open' })) void this.listTopics();
  }

  /** "Cambiar tema" after a save, "Reintentar" after a failure. */
  relist(): void {
    if (this.apply({ type: 'relist' })) void this.listTopics();
  }

  close(): void {
    this.apply({ type: 'close' });
  }

  choose(topic: Topic): void {
    if (!this.apply({ type: 'choose', topic })) return;
    const label = topicLabel(topic);
    const request = { subject: topic.subject, topic: topic.slug, title: label };
    void this.settle(
      () => this.api.setLessonOfTheDay(this.childId, request),
      (result) => ({ type: 'saveAnswered', label, result }),
    );
  }

  dispose(): void {
    this.requestNumber++;
  }

  private listTopics(): Promise<void> {
    return this.settle(
      () => this.api.listTopics(this.childId),
      (result) => ({ type: 'topicsAnswered', result }),
    );
  }

  /** Runs one request; its answer counts only if no other request or disposal came in between. */
  private async settle<T>(
    call: () => Promise<ApiResult<T>>,
    toEvent: (result: ApiResult<T> | 'thrown') => PickerEvent,
  ): Promise<void> {
    const current = ++this.requestNumber;
    let result: ApiResult<T> | 'thrown';
    try {
      // A child without an id cannot be asked about; treat it as a failed request.
      if (this.childId === '') throw new Error('sin id de hijo');
      result = await call();
    } catch {
      result = 'thrown';
    }
    if (current === this.requestNumber) this.apply(toEvent(result));
  }
}
