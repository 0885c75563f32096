// Top bar of the child home: brand, kid-safe mode, the shown name and "Salir".
import type { KidSafeMode } from '../kidsafe/commands';

interface HomeHeaderProps {
  kidSafeMode: KidSafeMode | null;
  name: string;
  onExitRequest: () => void;
}

export function HomeHeader({ kidSafeMode, name, onExitRequest }: HomeHeaderProps) {
  return (
    <header class="kv-header">
      <div class="kv-header-brand">
        <span class="kv-logo">Korvik</span>
        <span class="kv-beta">BETA</span>
      </div>
      <div class="kv-header-right">
        {kidSafeMode && kidSafeMode !== 'off' && (
          <span class="kv-mode-pill" title="Sesión protegida para el estudiante">
            {'🛡 '}
            {kidSafeMode === 'soft' ? 'Modo guiado' : 'Modo protegido'}
          </span>
        )}
        <span class="kv-header-name">{name}</span>
        <button
          type="button"
          class="kv-exit"
          title="Salir (necesita confirmación de un adulto)"
          onClick={onExitRequest}
        >
          Salir
        </button>
      </div>
    </header>
  );
}
