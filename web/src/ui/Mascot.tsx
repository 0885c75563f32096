import { MASCOT_IMAGE, type MascotExpression } from './brand';

export interface MascotProps {
  expression?: MascotExpression;
  /** Width and height in px. */
  size?: number;
  isSpeaking?: boolean;
}

const LABELS: Record<MascotExpression, string> = {
  welcome: 'Korvik te saluda con la mano levantada',
  thinking: 'Korvik está pensando',
  happy: 'Korvik está feliz y celebrando',
  sad: 'Korvik te acompaña con cariño',
};

export function mascotLabel(expression: MascotExpression, isSpeaking: boolean): string {
  return isSpeaking ? 'Korvik está hablando' : LABELS[expression];
}

export function Mascot({ expression = 'welcome', size = 320, isSpeaking = false }: MascotProps) {
  return (
    <div
      class="kv-mascot"
      role="img"
      aria-label={mascotLabel(expression, isSpeaking)}
      data-expression={expression}
      data-speaking={String(isSpeaking)}
      data-lip-sync={isSpeaking ? 'korvikLipSync' : 'none'}
      style={{ width: `${size}px`, height: `${size}px` }}
    >
      <img class="kv-mascot__img" src={MASCOT_IMAGE[expression]} alt="" draggable={false} />
    </div>
  );
}
