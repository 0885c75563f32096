// The lesson screen: companion and tutor state, the lesson stage, the recent conversation and the controls.
import { LessonStepCard } from '../lesson/LessonStepCard';
import { StageBoundary } from '../lesson/StageBoundary';
import { StageView } from '../lesson/StageView';
import type { VoiceSession } from '../voice/useVoiceSession';
import type { Avatar } from './avatars';
import { formatElapsed } from './texts';

const VISIBLE_TURNS = 6;

function statusLine(voice: VoiceSession): string {
  if (voice.isSpeaking) return 'Korvik está hablando...';
  if (voice.status === 'connecting') return 'Conectando con Korvik...';
  if (voice.status === 'listening') return 'Te escucho';
  return 'Listo';
}

interface LessonViewProps {
  voice: VoiceSession;
  avatar: Avatar;
  childFirstName: string;
  elapsed: number;
  /** The microphone failed or delivers nothing: the tutor cannot hear the child. */
  micLost?: boolean;
  onRetryMic?: () => void;
  onHangUp: () => void;
}

export function LessonView({ voice, avatar, childFirstName, elapsed, micLost, onRetryMic, onHangUp }: LessonViewProps) {
  const turns = voice.transcript.slice(-VISIBLE_TURNS);
  return (
    <>
      {/* The screen's heading for screen readers (and where focus goes when the lesson starts). */}
      <h1 class="kv-sr-only">Clase con {avatar.name}</h1>
      <div class="kv-companion">
        <img
          class={`kv-avatar-hero${voice.isSpeaking ? ' kv-avatar-hero--speaking' : ''}`}
          src={avatar.image}
          alt={avatar.name}
          data-speaking={String(voice.isSpeaking)}
        />
        <p class="kv-status-line" role="status" aria-live="polite">
          {statusLine(voice)}
        </p>
        {voice.activeTiers.length > 0 && (
          <div class="kv-tiers" role="group" aria-label="Buscando en sus libros">
            {voice.activeTiers.map((tier, i) => (
              <span key={`${tier}-${i}`} class="kv-tier">
                {tier}
              </span>
            ))}
          </div>
        )}
      </div>

      {voice.audioBlocked && (
        <div class="kv-sound-off" role="alert">
          <span>🔇 No puedo sonar: revisa el volumen</span>
          <button type="button" class="kv-pill-button kv-sound-retry" onClick={voice.retryAudio}>
            🔊 Probar sonido
          </button>
        </div>
      )}

      {micLost && (
        <div class="kv-sound-off" role="alert">
          <span>🎤 No te escucho: revisa tu micrófono</span>
          <button type="button" class="kv-pill-button kv-sound-retry" onClick={onRetryMic}>
            Reintentar micrófono
          </button>
        </div>
      )}

      {voice.directorStage.stage === 'idle' ? (
        <StageBoundary resetKey={voice.lessonStep}>
          <LessonStepCard step={voice.lessonStep} />
        </StageBoundary>
      ) : (
        <StageBoundary resetKey={voice.directorStage}>
          <StageView
            stage={voice.directorStage}
            sendEnrichmentDone={voice.sendEnrichmentDone}
            sendEvaluationAnswer={voice.sendEvaluationAnswer}
          />
        </StageBoundary>
      )}

      {turns.length > 0 && (
        // Focusable so that a keyboard can scroll the conversation.
        <section class="kv-transcript" aria-label="Conversación" tabIndex={0}>
          {turns.map((turn, i) => (
            <p key={`${turn.timestamp}-${i}`} class={`kv-turn kv-turn--${turn.role}`}>
              <strong>{turn.role === 'child' ? childFirstName : 'Korvik'}</strong>: {turn.text}
            </p>
          ))}
        </section>
      )}

      <div class="kv-controls">
        <span class="kv-elapsed" aria-label="Tiempo de clase">
          <span aria-hidden="true">⏱ </span>
          {formatElapsed(elapsed)}
        </span>
        <button
          type="button"
          class="kv-pill-button kv-mic"
          aria-pressed={voice.muted}
          aria-label="Silenciar micrófono"
          title={voice.muted ? 'Activar micrófono' : 'Silenciar micrófono'}
          onClick={() => voice.setMuted(!voice.muted)}
        >
          {voice.muted ? '🔇 Silenciado' : '🎤 Micrófono'}
        </button>
        <button type="button" class="kv-pill-button kv-hangup" title="Terminar la clase" onClick={onHangUp}>
          <span aria-hidden="true">✋ </span>Terminar
        </button>
      </div>
    </>
  );
}
