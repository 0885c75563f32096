// Placeholder of the parent area; replaced by the real screen.
import type { ParentAreaProps } from '../app/screenProps';

export function ParentArea({ displayName, email, onBack }: ParentAreaProps) {
  return (
    <div style={{ minHeight: '100vh' }}>
      <header
        style={{
          display: 'flex',
          justifyContent: 'space-between',
          padding: '16px 24px',
          borderBottom: '1px solid rgba(107,78,255,0.25)',
        }}
      >
        <div>
          <div style={{ textTransform: 'uppercase', fontSize: '0.75rem', color: '#9b85ff' }}>Modo padre</div>
          <div>{displayName}</div>
          {email && <div style={{ color: '#8e87ba' }}>{email}</div>}
        </div>
        <button type="button" onClick={onBack}>
          Volver a la sesión
        </button>
      </header>
      <main style={{ maxWidth: '48rem', margin: '0 auto', padding: '32px 24px' }}>
        <h1>Tu familia</h1>
      </main>
    </div>
  );
}
