// A minimal observable state holder: the models of the parent area keep their state here and the
// components re-render on each change.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

export interface ReadableState<S> {
  get(): S;
  subscribe(listener: () => void): () => void;
}

export class StateCell<S> implements ReadableState<S> {
  private listeners = new Set<() => void>();

  constructor(private value: S) {}

  get(): S {
    return this.value;
  }

  set(next: S): void {
    if (Object.is(next, this.value)) return;
    this.value = next;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/** The current state of `source`, re-rendering the component whenever it changes. */
export function useReadable<S>(source: ReadableState<S>): S {
  const [, setVersion] = useState(0);
  const value = source.get();
  const rendered = useRef(value);
  rendered.current = value;
  useEffect(() => {
    const onChange = () => {
      if (!Object.is(source.get(), rendered.current)) setVersion((version) => version + 1);
    };
    const unsubscribe = source.subscribe(onChange);
    onChange(); // a change between rendering and subscribing
    return unsubscribe;
  }, [source]);
  return value;
}

/** A model owned by the component: made again when `deps` change, disposed when replaced or unmounted. */
export function useOwnedModel<M extends { dispose(): void }>(create: () => M, deps: readonly unknown[]): M {
  const model = useMemo(create, deps);
  useEffect(() => () => model.dispose(), [model]);
  return model;
}
