import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseChildrenList, parseHandoff, parseHandoffExchange } from '../../api/parse';
import type { ApiResult, Child, ChildrenList, Handoff, HandoffExchange } from '../../api/types';
import type { CameraDeps } from '../../voice/camera';
import type { MicHost } from '../../voice/micBridge';
import { inGesture, makeHarness, pcm } from '../../voice/__tests__/fakes';
import { PLAYBACK_START_DEADLINE_MS } from '../../voice/controller';
import { ChildHomeScreen, type HomeServices } from '../ChildHome';
import { firstName, formatElapsed, startFailureText, voiceErrorText } from '../texts';
import { LESSON_LIMIT_MS } from '../useLessonFlow';

const child = (id: string, name: string): Child => ({
  id,
  name,
  grade_level: 3,
  school_profile_id: null,
  school_name: null,
  avatar_url: null,
  active_brains: ['public'],
  indexed_chunk_counts: null,
});

const ok = <T,>(data: T): ApiResult<T> => ({ ok: true, data });
/** A successful answer read by the client's own parser, as the real client reads it (which may throw). */
const parsed = <T,>(result: ApiResult<T>, parse: (value: unknown) => T): ApiResult<T> =>
  result.ok ? ok(parse(result.data)) : result;

function setup(
  opts: {
    children?: ApiResult<ChildrenList> | Error;
    handoff?: ApiResult<Handoff>;
    exchange?: HandoffExchange | Error;
    cameraRefused?: boolean;
    autoplayNeedsGesture?: boolean;
  } = {},
) {
  const voice = makeHarness({ autoplayNeedsGesture: opts.autoplayNeedsGesture ?? false });
  const hostCalls: string[] = [];
  const mic: MicHost = {
    invoke: async (command) => {
      hostCalls.push(command);
      return null;
    },
    listen: async (event) => {
      hostCalls.push(`listen ${event}`);
      return () => hostCalls.push(`unlisten ${event}`);
    },
  };
  const track = { stop: vi.fn() };
  const camera: CameraDeps = {
    getUserMedia: vi.fn(async () => {
      if (opts.cameraRefused) throw Object.assign(new Error('no'), { name: 'NotAllowedError' });
      return { getTracks: () => [track] } as unknown as MediaStream;
    }),
    createSurface: () => ({ snapshot: () => 'data:image/jpeg;base64,AAAA' }),
    setInterval: () => 1,
    clearInterval: () => {},
  };
  let now = 0;
  let tick: (() => void) | null = null;
  const micTicks = new Map<number, () => void>();
  let micNow = 0;
  let micTimer = 0;
  const children = opts.children ?? ok({ children: [child('c1', 'Sofía Pérez')] });
  const api = {
    listChildren: vi.fn(async () => {
      if (children instanceof Error) throw children;
      return parsed(children, parseChildrenList);
    }),
    generateHandoff: vi.fn(async () =>
      parsed(opts.handoff ?? ok({ handoff_code: 'ABCD1234', expires_at: '' }), parseHandoff),
    ),
    exchangeHandoff: vi.fn(async () => {
      const answer = opts.exchange ?? { nombre: 'Sofi', child_id: 'c1', session_token: 'tok-1' };
      if (answer instanceof Error) throw answer;
      return parseHandoffExchange(answer);
    }),
    apiBaseUrl: () => 'http://127.0.0.1:8787',
  };
  const services: HomeServices = {
    api,
    clock: {
      now: () => now,
      setInterval: (fn) => {
        tick = fn;
        return 1;
      },
      clearInterval: () => {
        tick = null;
      },
    },
    voice: voice.deps,
    mic,
    micClock: {
      now: () => micNow,
      setInterval: (fn) => (micTicks.set(++micTimer, fn), micTimer),
      clearInterval: (id) => void micTicks.delete(id as number),
    },
    camera,
  };
  const onExitRequest = vi.fn();
  const onActivity = vi.fn();
  const view = render(
    <ChildHomeScreen
      displayName="Laura Gómez"
      kidSafeMode="strict"
      onExitRequest={onExitRequest}
      onActivity={onActivity}
      services={services}
    />,
  );
  return {
    ...view,
    api,
    voice,
    hostCalls,
    track,
    camera,
    onExitRequest,
    onActivity,
    advanceClock: (ms: number) =>
      act(() => {
        now += ms;
        tick?.();
      }),
    socket: () => voice.lastSocket(),
    advanceMicClock: (ms: number) =>
      act(() => {
        micNow += ms;
        for (const fn of [...micTicks.values()]) fn();
      }),
  };
}

async function startLesson(t: ReturnType<typeof setup>) {
  fireEvent.click(await screen.findByRole('button', { name: '¡Sí, vamos!' }));
  await screen.findByText('Preparando tu clase...');
  await vi.waitFor(() => expect(t.voice.sockets).toHaveLength(1));
  act(() => t.socket().open());
  act(() => t.socket().text({ type: 'session_ready', session_id: 's1' }));
  await screen.findByText('Te escucho');
}

beforeEach(() => {
  localStorage.clear();
  // jsdom has no media playback; the camera tile only asks the element to play.
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('texts', () => {
  it.each([
    ['frame_timeout', 'Perdimos tu micrófono. Vuelve a empezar.'],
    ['rate_limited', 'Empezaste muchas veces seguidas. Espera un momento.'],
    ['auth_invalid', 'La sesión expiró. Vuelve a empezar.'],
    ['auth_send_failed', 'La conexión con Korvik se interrumpió. Intenta de nuevo.'],
    ['toString', 'La conexión con Korvik se interrumpió. Intenta de nuevo.'],
    [null, 'La conexión con Korvik se interrumpió. Intenta de nuevo.'],
  ])('voice error %s', (detail, text) => expect(voiceErrorText(detail)).toBe(text));

  it('start failures, first names and lesson time', () => {
    expect(startFailureText('handoff_exchange_invalid_code')).toBe('El código de la sesión expiró. Vuelve a empezar.');
    expect(startFailureText('handoff_exchange_404')).toBe('No pudimos iniciar la clase. Intenta de nuevo.');
    expect(firstName('  Ana María ', 'Laura')).toBe('Ana');
    expect(firstName('', 'Laura Gómez')).toBe('Laura');
    expect(firstName(' ', '')).toBe('amig@');
    expect(formatElapsed(0)).toBe('0:00');
    expect(formatElapsed(65_999)).toBe('1:05');
    expect(formatElapsed(LESSON_LIMIT_MS)).toBe('45:00');
  });
});

describe('child home before the lesson', () => {
  it('loads one child: greeting, header and no "¿Quién eres?"', async () => {
    setup();
    expect(screen.getByText('Cargando...')).toBeTruthy();
    expect(await screen.findByRole('heading', { name: '¡Hola, Sofía!' })).toBeTruthy();
    expect(screen.queryByText('¿Quién eres?')).toBeNull();
    const header = screen.getByRole('banner');
    expect(within(header).getByText('Sofía Pérez')).toBeTruthy();
    expect(within(header).getByTitle('Sesión protegida para el estudiante').textContent).toBe('🛡 Modo protegido');
    fireEvent.click(screen.getByRole('button', { name: 'Salir' }));
    expect(screen.getByText('Voy a usar tu micrófono para escucharte. Habla cuando yo me calle.')).toBeTruthy();
  });

  it('with several children the chips choose the child; the avatar is remembered per child', async () => {
    localStorage.setItem('korvik:avatar:c2', 'robot-viejo');
    const t = setup({ children: ok({ children: [child('c1', 'Sofía'), child('c2', 'Mateo Ruiz')] }) });
    const who = await screen.findByRole('radiogroup', { name: '¿Quién eres?' });
    const avatars = screen.getByRole('radiogroup', { name: 'Elige tu compañero' });
    expect(
      within(avatars)
        .getAllByRole('radio')
        .map((r) => r.getAttribute('aria-label')),
    ).toEqual(['Korvik', 'Marlo', 'Ferra', 'Tobo', 'Zeku']);
    fireEvent.click(within(avatars).getByRole('radio', { name: 'Zeku' }));
    expect(localStorage.getItem('korvik:avatar:c1')).toBe('zeku');
    expect((screen.getByRole('img', { name: 'Zeku' }) as HTMLImageElement).src).toContain('/brand/zeku.png');

    fireEvent.click(within(who).getByRole('radio', { name: 'Mateo Ruiz' }));
    expect(screen.getByRole('heading', { name: '¡Hola, Mateo!' })).toBeTruthy();
    // An avatar id that is no longer offered shows Korvik.
    expect(within(avatars).getByRole('radio', { name: 'Korvik' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(within(who).getByRole('radio', { name: 'Sofía' }));
    expect(within(avatars).getByRole('radio', { name: 'Zeku' }).getAttribute('aria-checked')).toBe('true');
    expect(t.api.listChildren).toHaveBeenCalledTimes(1);
  });

  it('an account without children shows the no-profile card and no button', async () => {
    setup({ children: ok({ children: [] }) });
    expect(await screen.findByText('Aún no hay un perfil de estudiante')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '¡Sí, vamos!' })).toBeNull();
  });

  it.each([
    ['a refused list', { ok: false, error: { kind: 'unknown', status: 500, message: 'Algo no salió bien.' } } as const],
    ['no answer', new Error('Failed to fetch')],
    ['a malformed answer', ok({ children: 'nadie' } as unknown as ChildrenList)],
  ])('%s shows the fixed text; "Reintentar" loads again', async (_name, children) => {
    const t = setup({ children });
    expect((await screen.findByRole('alert')).textContent).toBe('No pudimos cargar tu perfil. Intenta de nuevo.');
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(screen.getByText('Cargando...')).toBeTruthy();
    await screen.findByText('Ups, algo pasó');
    expect(t.api.listChildren).toHaveBeenCalledTimes(2);
  });
});

describe('starting a lesson', () => {
  it('hands off, starts microphone and camera, and waits for session_ready', async () => {
    const t = setup();
    fireEvent.click(await screen.findByRole('button', { name: '¡Sí, vamos!' }));
    await screen.findByText('Preparando tu clase...');
    await vi.waitFor(() => expect(t.voice.sockets).toHaveLength(1));
    expect(t.api.generateHandoff).toHaveBeenCalledWith('c1');
    expect(t.api.exchangeHandoff).toHaveBeenCalledWith('ABCD1234');
    expect(t.hostCalls).toEqual(['listen mic:frame', 'start_mic_capture']);
    expect(t.camera.getUserMedia).toHaveBeenCalledTimes(1);
    expect(t.socket().url).toBe('ws://127.0.0.1:8787/api/v1/voice');
    act(() => t.socket().open());
    expect(t.socket().sentJson()).toEqual([{ type: 'auth', child_id: 'c1', token: 'tok-1' }]);
    expect(screen.getByText('Preparando tu clase...')).toBeTruthy();
    expect(screen.getByLabelText('Tu cámara — Korvik te está viendo')).toBeTruthy();
    act(() => t.socket().text({ type: 'session_ready' }));
    expect(await screen.findByText('Te escucho')).toBeTruthy();
    expect(within(screen.getByRole('banner')).getByText('Sofi')).toBeTruthy();
  });

  it("starts the tutor's audio output inside the tap, before the handoff answers, so the tutor is heard", async () => {
    // The webview starts audio only from a user gesture; the session opens after two requests, outside it.
    const t = setup({ autoplayNeedsGesture: true });
    const button = await screen.findByRole('button', { name: '¡Sí, vamos!' });
    inGesture(() => fireEvent.click(button));
    expect(t.api.generateHandoff).toHaveBeenCalledTimes(1);
    expect(t.voice.outputs).toHaveLength(1);
    expect(t.voice.outputs[0]!.state).toBe('running');
    await vi.waitFor(() => expect(t.voice.sockets).toHaveLength(1));
    act(() => t.socket().open());
    act(() => t.socket().text({ type: 'session_ready' }));
    act(() => t.socket().binary(pcm(1000, -1000)));
    act(() => t.voice.advance(PLAYBACK_START_DEADLINE_MS));
    expect(t.voice.outputs).toHaveLength(1);
    expect(t.voice.outputs[0]!.scheduled).toHaveLength(1);
    expect(screen.queryByText(/No puedo sonar/)).toBeNull();
  });

  it('a tutor that cannot be heard shows "No puedo sonar: revisa el volumen", and the tap on "Probar sonido" starts it', async () => {
    const t = setup({ autoplayNeedsGesture: true });
    await startLesson(t); // clicked outside a gesture: the output stays suspended
    act(() => t.socket().binary(pcm(1000, -1000)));
    act(() => t.voice.advance(PLAYBACK_START_DEADLINE_MS));
    expect((await screen.findByRole('alert')).textContent).toContain('No puedo sonar: revisa el volumen');
    inGesture(() => fireEvent.click(screen.getByRole('button', { name: '🔊 Probar sonido' })));
    await vi.waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(t.voice.outputs[0]!.state).toBe('running');
  });

  it('a microphone that delivers nothing for 3 s shows "No te escucho" and "Reintentar micrófono" restarts it', async () => {
    const t = setup();
    await startLesson(t);
    t.advanceMicClock(3000);
    expect((await screen.findByRole('alert')).textContent).toContain('No te escucho: revisa tu micrófono');
    t.hostCalls.length = 0;
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar micrófono' }));
    await vi.waitFor(() =>
      expect(t.hostCalls).toEqual(['unlisten mic:frame', 'stop_mic_capture', 'listen mic:frame', 'start_mic_capture']),
    );
    await vi.waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it.each([
    [
      'a 429 on the handoff',
      {
        handoff: {
          ok: false,
          error: {
            kind: 'rate_limited',
            status: 429,
            message: 'Generaste códigos muy seguido. Espera un momento e intenta de nuevo.',
          },
        } as const,
      },
      'No pudimos iniciar la clase. Intenta de nuevo.',
    ],
    [
      'an exchange refused as invalid',
      { exchange: new Error('handoff_exchange_invalid') },
      'El código de la sesión expiró. Vuelve a empezar.',
    ],
    [
      'an exchange without a token',
      { exchange: { nombre: 'Sofi', child_id: 'c1' } as HandoffExchange },
      'No pudimos iniciar la clase. Intenta de nuevo.',
    ],
  ])('%s shows the start error and releases the devices', async (_name, opts, text) => {
    const t = setup(opts);
    fireEvent.click(await screen.findByRole('button', { name: '¡Sí, vamos!' }));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(t.voice.sockets).toHaveLength(0);
    expect(t.hostCalls).toContain('stop_mic_capture');
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(screen.getByRole('heading', { name: '¡Hola, Sofía!' })).toBeTruthy();
    expect(t.api.listChildren).toHaveBeenCalledTimes(1);
  });

  it.each([
    [4029, 'Empezaste muchas veces seguidas. Espera un momento.'],
    [4002, 'Perdimos tu micrófono. Vuelve a empezar.'],
    [4003, 'La sesión expiró. Vuelve a empezar.'],
    [1006, 'La conexión con Korvik se interrumpió. Intenta de nuevo.'],
  ])('a voice close %i before session_ready shows its text', async (code, text) => {
    const t = setup();
    fireEvent.click(await screen.findByRole('button', { name: '¡Sí, vamos!' }));
    await vi.waitFor(() => expect(t.voice.sockets).toHaveLength(1));
    act(() => t.socket().open());
    act(() => t.socket().closed(code));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(t.hostCalls).toContain('stop_mic_capture');
  });

  it('a refused camera shows the red pill and the lesson goes on', async () => {
    const t = setup({ cameraRefused: true });
    await startLesson(t);
    expect(screen.getByTitle('La cámara está desactivada').textContent).toBe('📷 Korvik no puede verte');
  });
});

describe('during the lesson', () => {
  it('shows the step card, then the stage view, the tiers and the last six turns', async () => {
    const t = setup();
    await startLesson(t);
    act(() => t.socket().text({ type: 'lesson_step', index: 0, total: 3, title: 'Contar', phase: 'explain' }));
    expect(screen.getByRole('region', { name: 'Paso 1 de 3' })).toBeTruthy();
    act(() => t.socket().text({ type: 'retrieve_tier_used', tiers: ['public'] }));
    expect(within(screen.getByRole('group', { name: 'Buscando en sus libros' })).getByText('public')).toBeTruthy();
    for (let i = 1; i <= 4; i++) {
      act(() => t.socket().text({ type: 'transcription', text: `niño ${i}` }));
      act(() => t.socket().text({ type: 'turn_complete', text: `tutor ${i}` }));
    }
    const turns = within(screen.getByRole('region', { name: 'Conversación' })).getAllByText(/:/, { selector: 'p' });
    expect(turns.map((p) => p.textContent)).toEqual([
      'Sofi: niño 2',
      'Korvik: tutor 2',
      'Sofi: niño 3',
      'Korvik: tutor 3',
      'Sofi: niño 4',
      'Korvik: tutor 4',
    ]);
    act(() => t.socket().binary(new Uint8Array([1, 0])));
    expect(screen.getByText('Korvik está hablando...')).toBeTruthy();
    act(() => t.socket().text({ type: 'evaluation_start', total: 1 }));
    expect(screen.queryByRole('region', { name: 'Paso 1 de 3' })).toBeNull();
    act(() => t.socket().text({ type: 'evaluation_question', index: 0, total: 1, q: '¿1 + 1?', options: ['2', '3'] }));
    fireEvent.click(screen.getByRole('radio', { name: '2' }));
    expect(t.socket().sentJson().at(-1)).toEqual({ type: 'evaluation_answer', index: 0, choice: 0 });
  });

  it("each of the child's own transcriptions counts as activity; the tutor's turns do not", async () => {
    const t = setup();
    await startLesson(t);
    t.onActivity.mockClear();
    act(() => t.socket().text({ type: 'turn_complete', text: 'tutor' }));
    act(() => t.socket().text({ type: 'transcription', text: '   ' }));
    expect(t.onActivity).not.toHaveBeenCalled();
    for (let i = 1; i <= 8; i++) act(() => t.socket().text({ type: 'transcription', text: `niño ${i}` }));
    expect(t.onActivity).toHaveBeenCalledTimes(8);
  });

  it('the microphone toggle mutes the session', async () => {
    const t = setup();
    await startLesson(t);
    const toggle = screen.getByRole('button', { name: 'Silenciar micrófono' });
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    expect(toggle.textContent).toBe('🔇 Silenciado');
    expect(toggle.title).toBe('Activar micrófono');
  });

  it('"Terminar" hangs up, stops the devices and shows the greeting', async () => {
    const t = setup();
    await startLesson(t);
    fireEvent.click(screen.getByRole('button', { name: 'Terminar' }));
    expect(t.socket().closeCodes[0]).toBe(1000);
    expect(screen.getByRole('heading', { name: '¡Hola, Sofi!' })).toBeTruthy();
    expect(t.hostCalls).toContain('stop_mic_capture');
    expect(t.track.stop).toHaveBeenCalled();
  });

  it('the service ending the lesson returns to the greeting, ready to start again', async () => {
    const t = setup();
    await startLesson(t);
    act(() => t.socket().text({ type: 'error', detail: 'idle_timeout' }));
    expect(await screen.findByRole('heading', { name: '¡Hola, Sofi!' })).toBeTruthy();
    expect(t.socket().closeCodes).toContain(1000);
    fireEvent.click(screen.getByRole('button', { name: '¡Sí, vamos!' }));
    await vi.waitFor(() => expect(t.voice.sockets).toHaveLength(2));
  });

  it('counts lesson time and ends the lesson at 45:00', async () => {
    const t = setup();
    await startLesson(t);
    expect(screen.getByLabelText('Tiempo de clase').textContent).toBe('⏱ 0:00');
    await t.advanceClock(61_000);
    expect(screen.getByLabelText('Tiempo de clase').textContent).toBe('⏱ 1:01');
    await t.advanceClock(LESSON_LIMIT_MS - 61_000 - 1000);
    expect(screen.getByLabelText('Tiempo de clase').textContent).toBe('⏱ 44:59');
    await t.advanceClock(1000);
    expect(screen.getByRole('heading', { name: '¡Hola, Sofi!' })).toBeTruthy();
    expect(t.socket().closeCodes[0]).toBe(1000);
  });

  it('a screen that goes away closes the link, stops the microphone and the camera', async () => {
    const t = setup();
    await startLesson(t);
    t.unmount();
    // Passive effect cleanups run after the next paint.
    await vi.waitFor(() => expect(t.socket().closeCodes[0]).toBe(1000));
    await vi.waitFor(() => expect(t.hostCalls).toContain('stop_mic_capture'));
    expect(t.track.stop).toHaveBeenCalled();
  });
});

describe('focus across the phases of the child home', () => {
  /** A keyboard user presses the focused control; the control goes away with its phase. */
  const press = (name: string) => {
    const button = screen.getByRole('button', { name });
    button.focus();
    fireEvent.click(button);
  };
  const focusedHeading = (name: string) =>
    vi.waitFor(() => expect(document.activeElement).toBe(screen.getByRole('heading', { level: 1, name })));

  it('each new phase gives its heading the focus its last control took away', async () => {
    const t = setup();
    await focusedHeading('¡Hola, Sofía!');
    press('¡Sí, vamos!');
    await vi.waitFor(() => expect(t.voice.sockets).toHaveLength(1));
    act(() => t.socket().open());
    act(() => t.socket().text({ type: 'session_ready', session_id: 's1' }));
    await focusedHeading('Clase con Korvik');
    // A control the child is on keeps the focus while the lesson changes around it.
    screen.getByRole('button', { name: 'Silenciar micrófono' }).focus();
    act(() => t.socket().text({ type: 'lesson_step', index: 0, total: 3, title: 'Contar', phase: 'explain' }));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Silenciar micrófono' }));
    press('Terminar');
    await focusedHeading('¡Hola, Sofi!');
  });

  it.each([
    ['a start that fails', { exchange: new Error('handoff_exchange_invalid') }, true, 'Ups, algo pasó'],
    ['an account without children', { children: ok({ children: [] }) }, false, 'Aún no hay un perfil de estudiante'],
  ])('%s: its heading takes the focus', async (_name, opts, start, heading) => {
    setup(opts);
    if (start) {
      await screen.findByRole('button', { name: '¡Sí, vamos!' });
      press('¡Sí, vamos!');
    }
    await focusedHeading(heading);
  });
});
