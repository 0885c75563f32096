// The cards shown before and between lessons.
import type { Child } from '../api/types';
import { Spinner } from '../ui/Spinner';
import { AVATARS, type Avatar, avatarById } from './avatars';

export function LoadingCard({ text }: { text: string }) {
  return (
    <div class="kv-home-card" role="status" aria-live="polite">
      <Spinner size={48} />
      <p class="kv-home-body">{text}</p>
    </div>
  );
}

export function NoChildrenCard() {
  return (
    <div class="kv-home-card">
      <img class="kv-avatar-small" src={avatarById('korvik').image} alt="Korvik" />
      <h1 class="kv-home-title">Aún no hay un perfil de estudiante</h1>
      <p class="kv-home-body">Pídele a un adulto que configure tu perfil desde el panel de Korvik.</p>
    </div>
  );
}

export function ErrorCard({ text, onRetry }: { text: string; onRetry: () => void }) {
  return (
    <div class="kv-home-card">
      <span class="kv-home-big-icon" aria-hidden="true">
        🛰️
      </span>
      <h1 class="kv-home-title">Ups, algo pasó</h1>
      <p class="kv-home-error" role="alert">
        {text}
      </p>
      <button type="button" class="kv-primary" onClick={onRetry}>
        Reintentar
      </button>
    </div>
  );
}

/** A row of radio-like buttons; arrow keys are left to the browser's tab order for simplicity of use by children. */
function NameChips(props: { children: Child[]; selected: string | null; onChoose: (id: string) => void }) {
  return (
    <div class="kv-group">
      <span class="kv-group-label" id="kv-who-label">
        ¿Quién eres?
      </span>
      <div class="kv-chips" role="radiogroup" aria-labelledby="kv-who-label">
        {props.children.map((child) => (
          <button
            key={child.id}
            type="button"
            role="radio"
            aria-checked={child.id === props.selected}
            class="kv-name-chip"
            onClick={() => props.onChoose(child.id)}
          >
            {child.name}
          </button>
        ))}
      </div>
    </div>
  );
}

function AvatarPicker({ selected, onPick }: { selected: string; onPick: (id: string) => void }) {
  return (
    <div class="kv-group">
      <span class="kv-group-label" id="kv-avatar-label">
        Elige tu compañero
      </span>
      <div class="kv-avatar-tiles" role="radiogroup" aria-labelledby="kv-avatar-label">
        {AVATARS.map((avatar) => (
          <button
            key={avatar.id}
            type="button"
            role="radio"
            aria-checked={avatar.id === selected}
            aria-label={avatar.name}
            title={avatar.name}
            class="kv-avatar-tile"
            onClick={() => onPick(avatar.id)}
          >
            <img src={avatar.image} alt="" draggable={false} />
          </button>
        ))}
      </div>
    </div>
  );
}

interface ReadyCardProps {
  avatar: Avatar;
  firstName: string;
  children: Child[];
  selectedChildId: string | null;
  onChooseChild: (id: string) => void;
  onPickAvatar: (id: string) => void;
  onStart: () => void;
}

export function ReadyCard(props: ReadyCardProps) {
  return (
    <div class="kv-home-card">
      <img class="kv-avatar-hero" src={props.avatar.image} alt={props.avatar.name} />
      <h1 class="kv-home-title">¡Hola, {props.firstName}!</h1>
      <p class="kv-home-body">Soy Korvik, tu profe astronauta. ¿List@ para aprender hoy?</p>
      {props.children.length > 1 && (
        <NameChips children={props.children} selected={props.selectedChildId} onChoose={props.onChooseChild} />
      )}
      <AvatarPicker selected={props.avatar.id} onPick={props.onPickAvatar} />
      <button type="button" class="kv-primary" disabled={props.selectedChildId === null} onClick={props.onStart}>
        <span aria-hidden="true">🎤 </span>¡Sí, vamos!
      </button>
      <p class="kv-hint">Voy a usar tu micrófono para escucharte. Habla cuando yo me calle.</p>
    </div>
  );
}
