import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import { useScreenFocus } from './focus';

afterEach(cleanup);

/** Three screens; the second shows its heading only after a while, as the child home does after loading. */
function Screens() {
  const [screen, setScreen] = useState<'login' | 'home' | 'gate'>('login');
  const [loaded, setLoaded] = useState(false);
  useScreenFocus(screen);
  if (screen === 'login') {
    return (
      <main>
        <h1>Inicia sesión</h1>
        <button type="button" onClick={() => setScreen('home')}>
          Continuar con Google
        </button>
      </main>
    );
  }
  if (screen === 'home') {
    return (
      <main>
        {loaded ? <h1>¡Hola, Sofía!</h1> : <p>Cargando...</p>}
        <button type="button" onClick={() => setLoaded(true)}>
          cargar
        </button>
        <button type="button" onClick={() => setScreen('gate')}>
          Salir
        </button>
      </main>
    );
  }
  return (
    <main>
      <h1>Cerrar Korvik</h1>
      <input aria-label="Cuánto es 2 más 3" ref={(el) => el?.focus()} />
    </main>
  );
}

const nextFrame = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));

describe('focus on a new screen', () => {
  it('goes to the heading of each new screen, also one that appears late', async () => {
    render(<Screens />);
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Inicia sesión' }));
    fireEvent.click(screen.getByRole('button', { name: 'Continuar con Google' }));
    // The pressed button went away with its screen; the new heading is not there yet.
    expect(document.activeElement).toBe(document.body);
    fireEvent.click(screen.getByRole('button', { name: 'cargar' }));
    (document.activeElement as HTMLElement).blur();
    await nextFrame();
    const heading = screen.getByRole('heading', { name: '¡Hola, Sofía!' });
    expect(document.activeElement).toBe(heading);
    expect(heading.getAttribute('tabindex')).toBe('-1');
  });

  it('leaves focus where the new screen put it', () => {
    render(<Screens />);
    fireEvent.click(screen.getByRole('button', { name: 'Continuar con Google' }));
    fireEvent.click(screen.getByRole('button', { name: 'Salir' }));
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Cuánto es 2 más 3' }));
  });
});

describe('reduced motion', () => {
  // Every stylesheet of the UI: a preference for reduced motion must stop each animation and transition.
  const css = (dir: string): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
      e.isDirectory()
        ? css(join(dir, e.name))
        : e.name.endsWith('.css')
          ? [readFileSync(join(dir, e.name), 'utf8')]
          : [],
    );
  const sheets = css(join(__dirname, '..'));

  it('one rule covers every element, and the spinner stands still', () => {
    const all = sheets.join('\n');
    const reduce = all.slice(all.indexOf('@media (prefers-reduced-motion: reduce)'));
    expect(reduce.length).toBeLessThan(all.length);
    const block = reduce.slice(0, reduce.indexOf('\n}\n'));
    expect(block).toMatch(
      /\*,\s*\*::before,\s*\*::after\s*\{[^}]*animation-duration:[^;]*!important[^}]*transition-duration:[^;]*!important/,
    );
    expect(block).toMatch(/\.kv-spinner\s*\{[^}]*animation:\s*none\s*!important/);
  });
});
