// The family list: loaded when the area opens and again on every new ID token or retry. Only the answer of
// the latest load is taken; earlier ones and answers arriving after the area closed are dropped.
import { failureText, recordsAt } from './records';
import { StateCell } from './store';
import type { Child, ParentApi } from './types';

export type FamilyState =
  { kind: 'loading' } | { kind: 'ready'; children: Child[] } | { kind: 'error'; message: string };

export const FAMILY_LOAD_FAILED = 'No pudimos cargar la información de tu familia.';

export class FamilyModel {
  readonly state = new StateCell<FamilyState>({ kind: 'loading' });
  private loadNumber = 0;

  constructor(private readonly api: ParentApi) {}

  async load(idToken: string): Promise<void> {
    const current = ++this.loadNumber;
    if (idToken === '') {
      this.state.set({ kind: 'error', message: FAMILY_LOAD_FAILED });
      return;
    }
    this.state.set({ kind: 'loading' });
    let next: FamilyState;
    try {
      const result = await this.api.listChildren();
      if (result.ok) {
        const children = recordsAt<Child>(result.data, 'children');
        next = children ? { kind: 'ready', children } : { kind: 'error', message: FAMILY_LOAD_FAILED };
      } else {
        next = { kind: 'error', message: failureText(result.error, FAMILY_LOAD_FAILED) };
      }
    } catch {
      next = { kind: 'error', message: FAMILY_LOAD_FAILED };
    }
    if (current === this.loadNumber) this.state.set(next);
  }

  /** Drops every answer still on its way. */
  dispose(): void {
    this.loadNumber++;
  }
}
