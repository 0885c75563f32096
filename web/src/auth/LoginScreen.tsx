import { useState } from 'preact/hooks';
import { buildProfile } from '../shared/buildConfig';
import { errorText, isDesktopShell, openInDefaultBrowser } from '../shared/host';
import { Mascot } from '../ui/Mascot';
import { useAuth } from './AuthProvider';
import './login.css';

/** The product web site, home of the terms and privacy pages. */
export function productSite(): string {
  return `https://${buildProfile().allowlist?.productHost ?? 'korvik.app'}`;
}

/** Inside the desktop shell, links open in the default browser instead of the locked window. */
function openExternally(e: MouseEvent) {
  if (!isDesktopShell()) return;
  e.preventDefault();
  const href = (e.currentTarget as HTMLAnchorElement).href;
  openInDefaultBrowser(href).catch((err: unknown) => console.warn('No se pudo abrir el enlace:', errorText(err)));
}
const FALLBACK_ERROR = 'Error al iniciar sesión. Intenta de nuevo.';

/** What the banner shows for a failed attempt; null hides it (the user closed the sign-in themselves). */
export function loginErrorText(error: unknown): string | null {
  const message =
    typeof error === 'string'
      ? error
      : error instanceof Error
        ? error.message
        : (error as { message?: string })?.message;
  if (!message) return FALLBACK_ERROR;
  if (message.includes('popup-closed')) return null;
  return message;
}

function GoogleMark() {
  return (
    <svg width="18" height="18" viewBox="0 0 48 48" aria-hidden="true" focusable="false">
      <path
        fill="#EA4335"
        d="M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 6.19C12.43 13.72 17.74 9.5 24 9.5z"
      />
      <path
        fill="#4285F4"
        d="M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 7.09-10.36 7.09-17.65z"
      />
      <path
        fill="#FBBC05"
        d="M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 7.54 2.56 10.78l7.97-6.19z"
      />
      <path
        fill="#34A853"
        d="M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 6.19C6.51 42.62 14.62 48 24 48z"
      />
    </svg>
  );
}

export function LoginScreen() {
  const { loginWithGoogle } = useAuth();
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const onLogin = async () => {
    setError(null);
    setBusy(true);
    try {
      await loginWithGoogle();
    } catch (e) {
      setError(loginErrorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <main class="kv-login">
      <section class="kv-login__card" aria-labelledby="kv-login-title">
        <Mascot expression="welcome" size={120} />
        <h1 id="kv-login-title" class="kv-login__title">
          Korvik
        </h1>
        <p class="kv-login__subtitle">Tu tutor IA — aprende como nunca antes</p>
        {error && (
          <div class="kv-login__error" role="alert">
            {error}
          </div>
        )}
        <button type="button" class="kv-login__google" onClick={onLogin} disabled={busy} aria-busy={busy}>
          <GoogleMark />
          <span>{busy ? 'Entrando...' : 'Continuar con Google'}</span>
        </button>
        <p class="kv-login__legal">
          Al entrar aceptas los{' '}
          <a href={`${productSite()}/terminos`} target="_blank" rel="noopener noreferrer" onClick={openExternally}>
            Términos de uso
          </a>{' '}
          y la{' '}
          <a href={`${productSite()}/privacidad`} target="_blank" rel="noopener noreferrer" onClick={openExternally}>
            Política de privacidad
          </a>
          .
        </p>
      </section>
    </main>
  );
}
