// The family list: loaded when the area opens and again on every new ID token or retry. Only the answer of
// the latest load is taken; earlier ones and answers arriving after the area closed are dropped.
import type { Child } from '../api/types';
import { LatestOnly, LOADING, settle, type Resource } from './resource';
import type { ParentApi } from './restApi';
import { StateCell } from './store';

export type FamilyState = Resource<Child[]>;

export const FAMILY_LOAD_FAILED = 'No pudimos cargar la información de tu familia.';

export class FamilyModel {
  readonly state = new StateCell<FamilyState>(LOADING);
  private readonly loads = new LatestOnly();

  constructor(private readonly api: ParentApi) {}

  async load(idToken: string): Promise<void> {
    const isLatest = this.loads.begin();
    if (idToken === '') {
      this.state.set({ kind: 'error', message: FAMILY_LOAD_FAILED });
      return;
    }
    this.state.set(LOADING);
    const next = await settle(
      () => this.api.listChildren(),
      FAMILY_LOAD_FAILED,
      (data) => data.children,
    );
    if (isLatest()) this.state.set(next);
  }

  /** Drops every answer still on its way. */
  dispose(): void {
    this.loads.cancel();
  }
}
