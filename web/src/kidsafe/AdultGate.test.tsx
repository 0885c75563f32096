import { act, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { AdultGate } from './AdultGate';

/** A random source that yields the given values in turn (value v gives 11 + floor(v * 78)). */
function sequence(...values: number[]) {
  let i = 0;
  return () => values[i++ % values.length]!;
}

function renderGate(random = sequence(0, 0)) {
  const onPass = vi.fn();
  const onCancel = vi.fn();
  render(<AdultGate title="Cerrar Korvik" onPass={onPass} onCancel={onCancel} random={random} />);
  return { onPass, onCancel };
}

const input = () => screen.getByRole('textbox') as HTMLInputElement;
const holdButton = () => screen.getByRole('button', { name: /Mantén pulsado/ });
const type = (value: string) => fireEvent.input(input(), { target: { value } });
const feedback = () => screen.getByRole('alert').textContent;

describe('adult gate', () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installFakeHost();
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'],
    });
  });
  afterEach(() => vi.useRealTimers());

  it('shows the title, the adults-only label and a labelled, focused answer field', () => {
    renderGate(sequence(0.5, 0.99));
    expect(screen.getByRole('dialog', { name: 'Cerrar Korvik' })).toBeTruthy();
    expect(screen.getByText('Solo para adultos')).toBeTruthy();
    expect(screen.getByText('50 + 88 =')).toBeTruthy();
    expect(screen.getByLabelText('Cuánto es 50 más 88')).toBe(document.activeElement);
    expect(input().placeholder).toBe('?');
    expect(input().getAttribute('autocomplete')).toBe('off');
    expect(holdButton().textContent).toBe('Mantén pulsado para continuar');
    expect(screen.getByText('Tip: si configuraste un PIN, escríbelo (4 dígitos).')).toBeTruthy();
  });

  it('keeps only digits and clears the feedback while typing', () => {
    renderGate();
    fireEvent.mouseDown(holdButton());
    expect(feedback()).toBe('Resuelve la operación primero.');
    type('2a2 ');
    expect(input().value).toBe('22');
    expect(feedback()).toBe('');
  });

  it('a wrong sum and a press draws a new challenge and empties the field', () => {
    const { onPass } = renderGate(sequence(0, 0, 0.5, 0.5));
    type('23');
    fireEvent.mouseDown(holdButton());
    expect(feedback()).toBe('Resuelve la operación primero.');
    expect(screen.getByLabelText('Cuánto es 50 más 50')).toBeTruthy();
    expect(input().value).toBe('');
    act(() => void vi.advanceTimersByTime(2000));
    expect(onPass).not.toHaveBeenCalled();
  });

  it('holding 1.4 s and releasing does not pass; holding 1.5 s passes', () => {
    const { onPass } = renderGate();
    type('22');
    fireEvent.mouseDown(holdButton());
    expect(holdButton().textContent).toBe('Mantén pulsado...');
    act(() => void vi.advanceTimersByTime(1400));
    const band = holdButton().querySelector('.korvik-gate__band') as HTMLElement;
    expect(parseFloat(band.style.width)).toBeGreaterThan(80);
    fireEvent.mouseUp(holdButton());
    expect(band.style.width).toBe('0%');
    act(() => void vi.advanceTimersByTime(1000));
    expect(onPass).not.toHaveBeenCalled();

    fireEvent.touchStart(holdButton());
    act(() => void vi.advanceTimersByTime(1499));
    expect(onPass).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onPass).toHaveBeenCalledTimes(1);
  });

  it('leaving the button cancels the hold', () => {
    const { onPass } = renderGate();
    type('22');
    fireEvent.mouseDown(holdButton());
    act(() => void vi.advanceTimersByTime(700));
    fireEvent.mouseLeave(holdButton());
    act(() => void vi.advanceTimersByTime(1000));
    expect(onPass).not.toHaveBeenCalled();
  });

  it('an answer changed during the hold fails at the end with a new challenge', () => {
    const { onPass } = renderGate(sequence(0, 0, 0.5, 0.5));
    type('22');
    fireEvent.mouseDown(holdButton());
    act(() => void vi.advanceTimersByTime(500));
    type('2');
    act(() => void vi.advanceTimersByTime(1000));
    expect(onPass).not.toHaveBeenCalled();
    expect(feedback()).toBe('Resuelve la operación primero.');
    expect(screen.getByLabelText('Cuánto es 50 más 50')).toBeTruthy();
  });

  it.each([
    [true, null, true],
    [false, 'PIN incorrecto.', false],
    ['locked', 'Demasiados intentos. Espera unos minutos.', false],
    ['locked: 5 intentos', 'Demasiados intentos. Espera unos minutos.', false],
    ['not_implemented', '', false],
    ['pin not_configured', '', false],
    ['keychain caído', 'No se pudo verificar el PIN.', false],
  ] as const)('PIN answer %o shows %o', async (answer, text, passes) => {
    host.responders.set('kid_safe_verify_pin', () => {
      if (typeof answer === 'string') throw answer;
      return answer;
    });
    const { onPass } = renderGate();
    type('123');
    expect(host.callsOf('kid_safe_verify_pin')).toEqual([]);
    type('1234');
    await act(async () => {
      for (let i = 0; i < 5; i++) await Promise.resolve();
    });
    expect(host.callsOf('kid_safe_verify_pin')).toEqual([{ pin: '1234' }]);
    expect(onPass).toHaveBeenCalledTimes(passes ? 1 : 0);
    if (text !== null) expect(feedback()).toBe(text);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('swallows Escape, sends Tab to the answer field, and "Volver" cancels', () => {
    const { onCancel, onPass } = renderGate();
    const back = screen.getByRole('button', { name: 'Volver' });
    back.focus();
    const pageHandler = vi.fn();
    document.addEventListener('keydown', pageHandler);
    const notCancelled = fireEvent.keyDown(back, { key: 'Escape' });
    expect(notCancelled).toBe(false);
    expect(pageHandler).not.toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.keyDown(back, { key: 'Tab' });
    expect(document.activeElement).toBe(input());
    document.removeEventListener('keydown', pageHandler);
    fireEvent.click(back);
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onPass).not.toHaveBeenCalled();
  });
});
