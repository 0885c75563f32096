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
    <div class="kv-ended">
      <section class="kv-ended__card" aria-labelledby="kv-ended-title">
        <div class="kv-ended__emoji" aria-hidden="true">
          🧑‍🚀💤
        </div>
        <h1 id="kv-ended-title" class="kv-ended__title">
          Pásale a un adulto
        </h1>
        <p class="kv-ended__text">
          {reason === 'inactivity'
            ? 'Pausamos la lección porque nadie respondió por un rato.'
            : 'La lección está en pausa.'}
        </p>
        <p class="kv-ended__text">Un adulto puede continuar la lección o cerrar Korvik.</p>
        <button type="button" class="kv-ended__primary" onClick={() => setGate('continue')}>
          Continuar la lección
        </button>
        <button type="button" class="kv-ended__secondary" onClick={() => setGate('exit')}>
          Cerrar Korvik
        </button>
        <p class="kv-ended__note">Estas opciones necesitan la confirmación de una persona adulta.</p>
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
