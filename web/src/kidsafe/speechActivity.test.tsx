import { renderHook } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { latestChildTurn, useChildSpeechActivity } from './speechActivity';

type Turn = { role: 'child' | 'assistant'; text: string };
const child = (text: string): Turn => ({ role: 'child', text });
const tutor = (text: string): Turn => ({ role: 'assistant', text });

describe('speech as activity', () => {
  it.each([
    [[], null],
    [[tutor('a')], null],
    [[child('a'), tutor('b')], 'a'],
    [[child('a'), tutor('b'), child('c'), tutor('d')], 'c'],
  ] as const)('latest child turn of %o is %o', (transcript, text) => {
    expect(latestChildTurn(transcript)?.text ?? null).toBe(text);
  });

  it('reports each new child turn once, also when the transcript keeps only its last turns', () => {
    const onActivity = vi.fn();
    const a = child('a');
    const { rerender } = renderHook(({ t }: { t: readonly Turn[] }) => useChildSpeechActivity(t, onActivity), {
      initialProps: { t: [] as readonly Turn[] },
    });
    const steps: Array<[readonly Turn[], number]> = [
      [[tutor('hola')], 0],
      [[tutor('hola'), a], 1],
      [[tutor('hola'), a, tutor('bien')], 1], // the tutor speaking is not the child's activity
      [[a, tutor('bien')], 1], // an old turn dropped: nothing new
      [[tutor('bien'), child('b')], 2], // same length, new child turn
      [[tutor('bien'), child('b')], 3], // an equal text is still a new turn (a new object)
    ];
    for (const [t, calls] of steps) {
      rerender({ t });
      expect(onActivity).toHaveBeenCalledTimes(calls);
    }
  });

  it('always calls the latest callback', () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = renderHook(
      ({ t, cb }: { t: readonly Turn[]; cb: () => void }) => useChildSpeechActivity(t, cb),
      { initialProps: { t: [] as readonly Turn[], cb: first } },
    );
    rerender({ t: [child('a')], cb: second });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});
