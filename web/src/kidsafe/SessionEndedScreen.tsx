import { useState } from 'preact/hooks';
import { AdultGate } from './AdultGate';

export interface SessionEndedScreenProps {
  reason: string;
  /** Called after an adult passed the gate for "Continuar la lección". */
  onContinue(): void;
  /** Called after an adult passed the gate for "Cerrar Korvik". */
  onExit(): void;
}

type GateFor = 'continue' | 'exit' | null;

export function SessionEndedScreen({ reason, onContinue, onExit }: SessionEndedScreenProps) {
  const [gate, setGate] = useState<GateFor>(null);
  return (
    <div class="korvik-ended">
      <section class="korvik-ended__card" aria-labelledby="korvik-ended-title">
        <div class="korvik-ended__emoji" aria-hidden="true">
          🧑‍🚀💤
        </div>
        <h1 id="korvik-ended-title" class="korvik-ended__title">
          Pásale a un adulto
        </h1>
        <p class="korvik-ended__text">
          {reason === 'inactivity'
            ? 'Pausamos la lección porque nadie respondió por un rato.'
            : 'La lección está en pausa.'}
        </p>
        <p class="korvik-ended__text">Un adulto puede continuar la lección o cerrar Korvik.</p>
        <button type="button" class="korvik-ended__primary" onClick={() => setGate('continue')}>
          Continuar la lección
        </button>
        <button type="button" class="korvik-ended__secondary" onClick={() => setGate('exit')}>
          Cerrar Korvik
        </button>
        <p class="korvik-ended__note">Estas opciones necesitan la confirmación de una persona adulta.</p>
      </section>
      {gate && (
        <AdultGate
          title={gate === 'continue' ? 'Continuar la lección' : 'Cerrar Korvik'}
          onCancel={() => setGate(null)}
          onPass={() => {
            const which = gate;
            setGate(null);
            if (which === 'continue') onContinue();
            else onExit();
          }}
        />
      )}
    </div>
  );
}
