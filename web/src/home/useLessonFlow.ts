// State machine of the child home: loading the children, choosing, starting a lesson through the handoff,
// following the voice session, the 45-minute limit and hanging up.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { ApiResult, Child, ChildrenList, Handoff, HandoffExchange } from '../api/types';
import { errorText } from '../shared/host';
import type { CameraHandle } from '../voice/useCamera';
import type { MicBridgeHandle } from '../voice/useMicBridge';
import type { VoiceSession } from '../voice/useVoiceSession';
import type { VoiceParams } from '../voice/types';
import { DEFAULT_AVATAR_ID, readRememberedAvatar, rememberAvatar } from './avatars';
import { CHILDREN_LOAD_FAILED, startFailureText, voiceErrorText } from './texts';

export type HomePhase = 'loading_children' | 'no_children' | 'handoff_error' | 'ready' | 'starting' | 'in_session';

export const LESSON_LIMIT_MS = 45 * 60 * 1000;
export const ELAPSED_TICK_MS = 1000;

export interface HomeClock {
  now: () => number;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

export const browserClock: HomeClock = {
  // Monotonic, so that a clock change during a lesson neither ends it early nor stretches it.
  now: () => performance.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

export interface HomeApi {
  listChildren: () => Promise<ApiResult<ChildrenList>>;
  generateHandoff: (childId: string) => Promise<ApiResult<Handoff>>;
  exchangeHandoff: (code: string) => Promise<HandoffExchange>;
  apiBaseUrl: () => string;
}

interface Devices {
  voice: VoiceSession;
  mic: MicBridgeHandle;
  camera: CameraHandle;
}

/** A child without an id cannot be handed a lesson: such entries are left out. */
const withIds = (children: Child[]): Child[] => children.filter((child) => child.id !== '');

export function useLessonFlow(
  api: HomeApi,
  clock: HomeClock,
  voiceParamsState: [VoiceParams | null, (p: VoiceParams | null) => void],
  devices: Devices,
) {
  const [phase, setPhase] = useState<HomePhase>('loading_children');
  const [children, setChildren] = useState<Child[]>([]);
  const [selectedChildId, setSelectedChildId] = useState<string | null>(null);
  const [childName, setChildName] = useState('');
  const [errorTextShown, setErrorText] = useState<string | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [avatarId, setAvatarId] = useState(DEFAULT_AVATAR_ID);
  const [voiceParams, setVoiceParams] = voiceParamsState;
  const { voice } = devices;

  // Async work started by this screen checks these before touching state: the screen may be gone, or a newer
  // attempt may have replaced it.
  const alive = useRef(true);
  const attempt = useRef(0);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  // Latest device handles for callbacks that outlive a render.
  const devicesRef = useRef(devices);
  devicesRef.current = devices;

  const stopDevices = useCallback(() => {
    void devicesRef.current.mic.stop().catch(() => {});
    devicesRef.current.camera.stop();
  }, []);

  const loadChildren = useCallback(async () => {
    const myAttempt = ++attempt.current;
    setPhase('loading_children');
    let list: Child[] | null;
    try {
      const result = await api.listChildren();
      list = result.ok ? withIds(result.data.children) : null;
    } catch {
      list = null;
    }
    if (!alive.current || myAttempt !== attempt.current) return;
    if (list === null) {
      setErrorText(CHILDREN_LOAD_FAILED);
      setPhase('handoff_error');
      return;
    }
    if (list.length === 0) {
      setPhase('no_children');
      return;
    }
    setChildren(list);
    setSelectedChildId(list[0]!.id);
    setChildName(list[0]!.name);
    setPhase('ready');
  }, [api]);

  useEffect(() => {
    void loadChildren();
  }, [loadChildren]);

  // The remembered companion follows the selected child.
  useEffect(() => {
    setAvatarId(selectedChildId === null ? DEFAULT_AVATAR_ID : readRememberedAvatar(selectedChildId));
  }, [selectedChildId]);

  const pickAvatar = useCallback(
    (id: string) => {
      setAvatarId(id);
      if (selectedChildId !== null) rememberAvatar(selectedChildId, id);
    },
    [selectedChildId],
  );

  const chooseChild = useCallback(
    (id: string) => {
      const child = children.find((c) => c.id === id);
      if (!child) return;
      setSelectedChildId(child.id);
      setChildName(child.name);
    },
    [children],
  );

  const start = useCallback(async () => {
    if (selectedChildId === null || phase !== 'ready') return;
    const myAttempt = ++attempt.current;
    const current = () => alive.current && myAttempt === attempt.current;
    // Still inside the child's tap: the tutor's audio output may only be started from a user gesture.
    devicesRef.current.voice.prepareAudio();
    setPhase('starting');
    setErrorText(null);
    setElapsed(0);
    try {
      const handoff = await api.generateHandoff(selectedChildId);
      if (!handoff.ok) throw new Error(handoff.error.message);
      if (!current()) return;
      const exchange = await api.exchangeHandoff(handoff.data.handoff_code);
      if (!current()) return;
      const { child_id: childId, session_token: sessionToken, nombre } = exchange;
      if (nombre !== null) setChildName(nombre);
      // The microphone never blocks the start: a problem only leaves the lesson without the child's audio.
      void devicesRef.current.mic.start();
      void devicesRef.current.camera.start().catch(() => {});
      setVoiceParams({ apiBaseUrl: api.apiBaseUrl(), childId, sessionToken });
    } catch (error) {
      if (!current()) return;
      stopDevices();
      setVoiceParams(null);
      setErrorText(startFailureText(errorText(error)));
      setPhase('handoff_error');
    }
  }, [api, phase, selectedChildId, setVoiceParams, stopDevices]);

  const endLesson = useCallback(() => {
    devicesRef.current.voice.hangUp();
    stopDevices();
    setVoiceParams(null);
    setPhase('ready');
  }, [setVoiceParams, stopDevices]);

  // Follow the voice session while a lesson is starting or running.
  useEffect(() => {
    if (phase !== 'starting' && phase !== 'in_session') return;
    if (voiceParams === null) return;
    if (voice.status === 'listening' && phase === 'starting') {
      setPhase('in_session');
    } else if (voice.status === 'ended') {
      stopDevices();
      setVoiceParams(null);
      setPhase('ready');
    } else if (voice.status === 'error') {
      stopDevices();
      setVoiceParams(null);
      setErrorText(voiceErrorText(voice.errorDetail));
      setPhase('handoff_error');
    }
  }, [phase, voice.status, voice.errorDetail, voiceParams, setVoiceParams, stopDevices]);

  // Lesson time: counted from the moment the lesson screen appears; at 45 minutes the lesson ends.
  useEffect(() => {
    if (phase !== 'in_session') return;
    const startedAt = clock.now();
    setElapsed(0);
    const timer = clock.setInterval(() => {
      const ms = clock.now() - startedAt;
      setElapsed(ms);
      if (ms >= LESSON_LIMIT_MS) endLesson();
    }, ELAPSED_TICK_MS);
    return () => clock.clearInterval(timer);
  }, [phase, clock, endLesson]);

  const retry = useCallback(() => {
    setErrorText(null);
    if (children.length > 0) setPhase('ready');
    else void loadChildren();
  }, [children.length, loadChildren]);

  return {
    phase,
    children,
    selectedChildId,
    childName,
    errorText: errorTextShown,
    elapsed,
    avatarId,
    chooseChild,
    pickAvatar,
    start,
    hangUp: endLesson,
    retry,
  };
}
