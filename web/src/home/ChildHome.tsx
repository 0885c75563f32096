// Placeholder of the child home and lesson screen; replaced by the real screen.
import type { ChildHomeProps } from '../app/screenProps';

export function ChildHome({ displayName, kidSafeMode, onExitRequest }: ChildHomeProps) {
  return (
    <div style={{ minHeight: '100vh', display: 'flex', flexDirection: 'column' }}>
      <header
        style={{
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          padding: '16px 24px',
          background: '#1A1730',
          borderBottom: '1px solid rgba(107,78,255,0.2)',
        }}
      >
        <strong style={{ fontSize: '1.4rem', fontWeight: 800, color: '#9B85FF' }}>Korvik</strong>
        <div style={{ display: 'flex', gap: '16px', alignItems: 'center', color: '#8E87BA' }}>
          {kidSafeMode && kidSafeMode !== 'off' && <span>🛡 {kidSafeMode === 'soft' ? 'Modo guiado' : 'Modo protegido'}</span>}
          <span>{displayName}</span>
          <button type="button" onClick={onExitRequest} title="Salir (necesita confirmación de un adulto)">
            Salir
          </button>
        </div>
      </header>
      <main style={{ flex: 1, display: 'grid', placeItems: 'center' }}>
        <p>¡Hola, {displayName.split(/\s+/)[0]}!</p>
      </main>
    </div>
  );
}
