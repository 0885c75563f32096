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

export function useVoiceSession(params: VoiceParams | null, deps: VoiceDeps = browserVoiceDeps): VoiceSession {
  const [controller] = useState(() => new VoiceSessionController(deps));
  const [state, setState] = useState(() => controller.getState());

  useEffect(() => {
    setState(controller.getState());
    const unsubscribe = controller.subscribe(setState);
    return () => {
      unsubscribe();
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
