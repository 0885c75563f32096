// The child home and lesson screen (route "session").
import { useRef, useState } from 'preact/hooks';
import './home.css';
import { exchangeHandoff, generateHandoff, listChildren } from '../api/client';
import type { ChildHomeProps } from '../app/screenProps';
import { useChildSpeechActivity } from '../kidsafe/speechActivity';
import { getSharedConfig } from '../shared/config';
import { screenHeading, useFocusWhenLost } from '../ui/focus';
import { browserCameraDeps, type CameraDeps } from '../voice/camera';
import { browserVoiceDeps, type VoiceDeps } from '../voice/controller';
import { browserMicHost, type MicClock, type MicHost } from '../voice/micBridge';
import type { VoiceParams } from '../voice/types';
import { useCamera } from '../voice/useCamera';
import { useMicBridge } from '../voice/useMicBridge';
import { useVoiceSession } from '../voice/useVoiceSession';
import { avatarById } from './avatars';
import { CameraTile } from './CameraTile';
import { ErrorCard, LoadingCard, NoChildrenCard, ReadyCard } from './HomeCards';
import { HomeHeader } from './HomeHeader';
import { LessonView } from './LessonView';
import { firstName } from './texts';
import { browserClock, type HomeApi, type HomeClock, useLessonFlow } from './useLessonFlow';

export interface HomeServices {
  api: HomeApi;
  clock: HomeClock;
  voice: VoiceDeps;
  mic: MicHost;
  /** Clock of the microphone's stall watch (the browser's when absent). */
  micClock?: MicClock;
  camera: CameraDeps;
}

export const browserHomeServices: HomeServices = {
  api: { listChildren, generateHandoff, exchangeHandoff, apiBaseUrl: () => getSharedConfig().apiBaseUrl },
  clock: browserClock,
  voice: browserVoiceDeps,
  mic: browserMicHost,
  camera: browserCameraDeps,
};

export function ChildHomeScreen({
  displayName,
  kidSafeMode,
  onExitRequest,
  onActivity,
  services,
}: ChildHomeProps & { services: HomeServices }) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const [voiceParams, setVoiceParams] = useState<VoiceParams | null>(null);
  const voice = useVoiceSession(voiceParams, services.voice);
  const mic = useMicBridge(voice.sendAudioFrame, services.mic, services.micClock);
  const camera = useCamera(voice.sendVideoFrame, videoRef, services.camera);
  const flow = useLessonFlow(services.api, services.clock, [voiceParams, setVoiceParams], { voice, mic, camera });
  useChildSpeechActivity(voice.transcript, onActivity);
  // Each phase is a screen of its own to a keyboard or screen-reader user: its heading takes the focus that the
  // last phase's controls took with them.
  useFocusWhenLost(flow.phase, screenHeading);

  const avatar = avatarById(flow.avatarId);
  const shownFirstName = firstName(flow.childName, displayName);
  const showCamera = flow.phase === 'starting' || flow.phase === 'in_session';

  let content;
  switch (flow.phase) {
    case 'loading_children':
      content = <LoadingCard text="Cargando..." />;
      break;
    case 'starting':
      content = <LoadingCard text="Preparando tu clase..." />;
      break;
    case 'no_children':
      content = <NoChildrenCard />;
      break;
    case 'handoff_error':
      content = <ErrorCard text={flow.errorText ?? ''} onRetry={flow.retry} />;
      break;
    case 'ready':
      content = (
        <ReadyCard
          avatar={avatar}
          firstName={shownFirstName}
          children={flow.children}
          selectedChildId={flow.selectedChildId}
          onChooseChild={flow.chooseChild}
          onPickAvatar={flow.pickAvatar}
          onStart={() => void flow.start()}
        />
      );
      break;
    case 'in_session':
      content = (
        <LessonView
          voice={voice}
          avatar={avatar}
          childFirstName={shownFirstName}
          elapsed={flow.elapsed}
          micLost={mic.status === 'error' || mic.stalled}
          onRetryMic={() => void mic.stop().then(() => mic.start())}
          onHangUp={flow.hangUp}
        />
      );
      break;
  }

  return (
    <div class="kv-home">
      <HomeHeader kidSafeMode={kidSafeMode} name={flow.childName || displayName} onExitRequest={onExitRequest} />
      <main class="kv-home-main">{content}</main>
      {showCamera && <CameraTile status={camera.status} stream={camera.stream} videoRef={videoRef} />}
    </div>
  );
}

export function ChildHome(props: ChildHomeProps) {
  return <ChildHomeScreen {...props} services={browserHomeServices} />;
}
