// The child's own speech is activity: a child who answers aloud is not idle, even with hands off the keyboard.
import { useEffect, useRef } from 'preact/hooks';

interface Turn {
  role: string;
}

/** The latest turn of the child in a transcript, or null. */
export function latestChildTurn<T extends Turn>(transcript: readonly T[]): T | null {
  for (let i = transcript.length - 1; i >= 0; i--) if (transcript[i]!.role === 'child') return transcript[i]!;
  return null;
}

/**
 * Calls `onActivity` whenever a new turn of the child appears in the transcript (one per transcription the
 * service sends). Turns are told apart by identity, so a transcript that drops old turns still counts new ones.
 * The receiver throttles, as it does for every other kind of activity.
 */
export function useChildSpeechActivity(transcript: readonly Turn[], onActivity: (() => void) | undefined): void {
  const seen = useRef<Turn | null>(null);
  const report = useRef(onActivity);
  report.current = onActivity;
  useEffect(() => {
    const latest = latestChildTurn(transcript);
    if (latest === null || latest === seen.current) return;
    seen.current = latest;
    report.current?.();
  }, [transcript]);
}
