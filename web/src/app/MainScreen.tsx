import { useState } from 'preact/hooks';
import { ChildHome } from '../home/ChildHome';
import { AdultGate } from '../kidsafe/AdultGate';
import { InactivityOverlay } from '../kidsafe/InactivityOverlay';
import type { KidSafe } from '../kidsafe/useKidSafe';
import { ParentArea } from '../parent/ParentArea';
import { useScreenFocus } from '../ui/focus';
import { useNavigation } from './navigation';

export interface MainScreenProps {
  displayName: string;
  email: string;
  idToken: string;
  kidSafe: KidSafe;
  /** Leaves the application after an adult passed the "Cerrar Korvik" gate. */
  onExit(): void;
}

type GateFor = 'exit' | 'parent' | null;

export function MainScreen({ displayName, email, idToken, kidSafe, onExit }: MainScreenProps) {
  const nav = useNavigation();
  const [gate, setGate] = useState<GateFor>(null);
  useScreenFocus(nav.current);

  return (
    <>
      {nav.current === 'session' ? (
        <>
          <ChildHome
            displayName={displayName}
            kidSafeMode={kidSafe.mode}
            onExitRequest={() => setGate('exit')}
            onActivity={kidSafe.keepAlive}
          />
          <button
            type="button"
            class="kv-parent-entry"
            aria-label="Modo padre (solo adultos)"
            title="Modo padre (solo adultos)"
            onClick={() => setGate('parent')}
          >
            Modo padre
          </button>
        </>
      ) : (
        <ParentArea displayName={displayName} email={email} idToken={idToken} onBack={nav.back} />
      )}
      {kidSafe.inactivityWarning && (
        <InactivityOverlay warning={kidSafe.inactivityWarning} onKeepAlive={kidSafe.keepAlive} />
      )}
      {gate && (
        <AdultGate
          title={gate === 'exit' ? 'Cerrar Korvik' : 'Entrar al modo padre'}
          onCancel={() => setGate(null)}
          onPass={() => {
            const which = gate;
            setGate(null);
            if (which === 'exit') onExit();
            else nav.navigate('parent');
          }}
        />
      )}
    </>
  );
}
