// An enrichment from the lesson director: a declarative game, a video or an embedded web game, and "Ya terminé".
import { useRef, useState } from 'preact/hooks';
import './lesson.css';
import { DeclarativeGame } from '../games/DeclarativeGame';
import type { EnrichmentMessage } from '../voice/types';
import { VideoPlayer } from './VideoPlayer';

export const UNAVAILABLE_NOTE = 'Este contenido no está disponible ahora. ¡Sigamos con la clase! ✨';

function isWebUrl(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

interface EnrichmentCardProps {
  enrichment: EnrichmentMessage;
  onDone: () => void;
}

/** Key it per enrichment message: each new one starts in the not-done state. */
export function EnrichmentCard({ enrichment, onDone }: EnrichmentCardProps) {
  const [done, setDone] = useState(false);
  const sent = useRef(false);
  const isVideo = enrichment.kind === 'video';
  const finish = () => {
    if (sent.current) return;
    sent.current = true;
    setDone(true);
    onDone();
  };

  let body;
  if (enrichment.config) {
    body = <DeclarativeGame config={enrichment.config} onComplete={finish} />;
  } else if (!isWebUrl(enrichment.url)) {
    body = <p class="kv-unavailable">{UNAVAILABLE_NOTE}</p>;
  } else if (isVideo) {
    body = <VideoPlayer url={enrichment.url} onEnded={finish} />;
  } else {
    body = (
      <iframe
        class="kv-frame"
        src={enrichment.url}
        title={enrichment.title || 'Juego de Korvik'}
        sandbox="allow-scripts"
        referrerpolicy="no-referrer"
        allow="autoplay"
      />
    );
  }

  const fallbackTitle = isVideo ? '¡Mira esto!' : '¡A jugar!';
  return (
    <section class="kv-card" aria-label={isVideo ? 'Video de Korvik' : 'Juego de Korvik'}>
      <div class="kv-card-head">
        <span aria-hidden="true">{isVideo ? '🎬' : '🎮'}</span>
        <h2 class="kv-card-title">{enrichment.title || fallbackTitle}</h2>
      </div>
      {body}
      {/* Once done the button stays focusable (aria-disabled): disabling it would drop the focus on the page. */}
      <button type="button" class="kv-done-button" aria-disabled={done} onClick={finish}>
        {done ? (
          <>
            <span aria-hidden="true">✓ </span>¡Genial!
          </>
        ) : (
          <>
            <span aria-hidden="true">👍 </span>Ya terminé
          </>
        )}
      </button>
    </section>
  );
}
