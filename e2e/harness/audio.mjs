// @ts-check
// A private PulseAudio server whose default source is a virtual microphone: a null sink (with
// rewinds off, so played audio is not rewritten) whose monitor is remapped as "korvik_mic". Playing
// espeak-ng speech into the sink is heard by whoever records from the default source. The app's own
// sound goes to a second null sink, "korvik_speaker" (PULSE_SINK), so the tutor's voice never leaks
// into the microphone and can be recorded on its own.
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { waitFor } from './wait.mjs';

const run = promisify(execFile);
export const SINK = 'korvik_sink';
export const MIC = 'korvik_mic';
export const SPEAKER = 'korvik_speaker';

export function pulseScript(socketPath) {
  return [
    `load-module module-native-protocol-unix socket=${socketPath} auth-anonymous=1`,
    `load-module module-null-sink sink_name=${SINK} norewinds=1 rate=48000 channels=2 sink_properties=device.description=Altavoz_virtual_Korvik`,
    `load-module module-remap-source source_name=${MIC} master=${SINK}.monitor source_properties=device.description=Microfono_virtual_Korvik`,
    `load-module module-null-sink sink_name=${SPEAKER} norewinds=1 rate=48000 channels=2 sink_properties=device.description=Altavoz_de_la_app`,
    `set-default-sink ${SPEAKER}`,
    `set-default-source ${MIC}`,
    '',
  ].join('\n');
}

/** Answers { env, server, dir, speak(text), record(ms) }; env holds PULSE_SERVER and PULSE_RUNTIME_PATH. */
/**
 * @param {import('./processes.mjs').ProcessSet} processes
 * @param {{ runDir?: string, baseEnv?: NodeJS.ProcessEnv, timeoutMs?: number }} [options]  runDir is required
 */
export async function startAudio(processes, { runDir, baseEnv = process.env, timeoutMs = 20_000 } = {}) {
  const dir = join(/** @type {string} */ (runDir), 'pulse');
  mkdirSync(join(dir, 'home'), { recursive: true });
  const socketPath = join(dir, 'native');
  const script = join(dir, 'korvik.pa');
  writeFileSync(script, pulseScript(socketPath));
  const env = {
    PULSE_SERVER: `unix:${socketPath}`,
    PULSE_RUNTIME_PATH: dir,
    PULSE_SINK: SPEAKER,
  };
  const serverEnv = {
    ...baseEnv,
    ...env,
    HOME: join(dir, 'home'),
    XDG_RUNTIME_DIR: dir,
    XDG_CONFIG_HOME: join(dir, 'home', '.config'),
  };
  const server = processes.start(
    'pulseaudio',
    'pulseaudio',
    [
      '-n',
      '--daemonize=no',
      '--exit-idle-time=-1',
      '--use-pid-file=no',
      '--disallow-exit',
      '--system=no',
      '--log-target=stderr',
      '-F',
      script,
    ],
    { env: serverEnv },
  );
  const clientEnv = { ...baseEnv, ...env };
  await waitFor(
    async () => {
      if (server.child.exitCode !== null) throw new Error(`pulseaudio terminó; ver pulseaudio.log`);
      const { stdout } = await run('pactl', ['get-default-source'], { env: clientEnv, timeout: 2000 });
      return stdout.trim() === MIC;
    },
    { timeoutMs, what: 'el servidor PulseAudio privado' },
  );

  return { env, server, dir, ...audioClient({ dir, env, baseEnv }) };
}

/**
 * speak(text) and record(ms) against a running private PulseAudio server: `dir` is its folder (speech files
 * go there) and `env` its PULSE_SERVER/PULSE_RUNTIME_PATH. Also used by scripts that join a running world.
 */
export function audioClient({ dir, env, baseEnv = process.env }) {
  const clientEnv = { ...baseEnv, ...env };
  const client = {
    /** Speaks Spanish text into the virtual microphone; resolves when playback has finished. */
    async speak(text, { voice = 'es' } = {}) {
      const wav = join(dir, `habla-${Date.now()}-${Math.random().toString(16).slice(2)}.wav`);
      await new Promise((resolvePromise, reject) => {
        const espeak = spawn('espeak-ng', ['-v', voice, '-w', wav], { stdio: ['pipe', 'ignore', 'pipe'] });
        espeak.on('error', reject);
        espeak.on('exit', (code) =>
          code === 0 ? resolvePromise(undefined) : reject(new Error(`espeak-ng terminó con código ${code}`)),
        );
        espeak.stdin.end(text);
      });
      await run('paplay', [`--device=${SINK}`, wav], { env: clientEnv, timeout: 60_000 });
      return wav;
    },
    /** Records `ms` of the default source as 16 kHz mono s16le, as the app's microphone would get it. */
    record(ms, { device = MIC } = {}) {
      return new Promise((resolvePromise, reject) => {
        const rec = spawn('parec', ['--raw', '--format=s16le', '--rate=16000', '--channels=1', `--device=${device}`], {
          env: clientEnv,
          stdio: ['ignore', 'pipe', 'pipe'],
        });
        const chunks = [];
        rec.stdout.on('data', (c) => chunks.push(c));
        rec.on('error', reject);
        rec.on('exit', () => resolvePromise(Buffer.concat(chunks)));
        setTimeout(() => rec.kill('SIGTERM'), ms);
      });
    },
    /** Records `ms` of what the app plays (the speaker sink's monitor). */
    recordSpeaker(ms) {
      return client.record(ms, { device: `${SPEAKER}.monitor` });
    },
  };
  return client;
}
