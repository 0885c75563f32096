// Preact binding of the voice session controller: one controller per component, fed with the voice parameters.
import { useEffect, useState } from 'preact/hooks';
import { browserVoiceDeps, type VoiceDeps, VoiceSessionController } from './controller';
import type { VoiceParams, VoiceSessionState } from './types';

export interface VoiceSession extends VoiceSessionState {
  sendAudioFrame: (frame: ArrayBuffer | ArrayBufferView) => void;
  sendVideoFrame: (base64Jpeg: string) => void;
  setMuted: (muted: boolean) => void;
  hangUp: () => void;
  sendEnrichmentDone: () => void;
  sendEvaluationAnswer: (index: number, choice: number) => void;
  /** Call synchronously from the tap that starts a lesson (see VoiceSessionController.prepareAudio). */
  prepareAudio: () => void;
  retryAudio: () => void;
}

/**
 * Runs `render` at most once per `nextFrame` however many changes arrive: a service that floods the link with
 * messages (each its own task) would otherwise cost one render of the lesson per message. Without `nextFrame`
 * every change renders at once.
 */
export function coalesceRenders(
  render: () => void,
  nextFrame?: (fn: () => void) => () => void,
): { request: () => void; cancel: () => void } {
  let cancelPending: (() => void) | null = null;
  const cancel = () => {
    cancelPending?.();
    cancelPending = null;
  };
  return {
    request: () => {
      if (!nextFrame) return render();
      cancelPending ??= nextFrame(() => {
        cancelPending = null;
        render();
      });
    },
    cancel,
  };
}

export function useVoiceSession(params: VoiceParams | null, deps: VoiceDeps = browserVoiceDeps): VoiceSession {
  const [controller] = useState(() => new VoiceSessionController(deps));
  const [state, setState] = useState(() => controller.getState());

  useEffect(() => {
    setState(controller.getState());
    const renders = coalesceRenders(() => setState(controller.getState()), deps.nextFrame);
    const unsubscribe = controller.subscribe(renders.request);
    return () => {
      unsubscribe();
      renders.cancel();
      controller.dispose();
    };
  }, [controller]);

  useEffect(() => {
    controller.setParams(params);
  }, [controller, params?.apiBaseUrl, params?.childId, params?.sessionToken]);

  return {
    ...state,
    sendAudioFrame: controller.sendAudioFrame,
    sendVideoFrame: controller.sendVideoFrame,
    setMuted: controller.setMuted,
    hangUp: controller.hangUp,
    sendEnrichmentDone: controller.sendEnrichmentDone,
    sendEvaluationAnswer: controller.sendEvaluationAnswer,
    prepareAudio: controller.prepareAudio,
    retryAudio: controller.retryAudio,
  };
}
