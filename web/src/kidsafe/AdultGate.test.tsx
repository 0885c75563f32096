import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { AdultGate, resetAdultGateMisses, WAIT_LABEL, waitAfterMiss } from './AdultGate';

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
const holdButton = () => screen.getByRole('button', { name: /Mantén pulsado|Espera un momento/ });
const type = (value: string) => fireEvent.input(input(), { target: { value } });
const feedback = () => screen.getByRole('alert').textContent;

describe('adult gate', () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installFakeHost();
    resetAdultGateMisses();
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

  it('the hold button looks and behaves the same for a right and a wrong sum until the hold is complete', () => {
    renderGate(sequence(0, 0, 0.5, 0.5));
    const look = () => {
      const b = holdButton();
      const attrs = [...b.attributes].map((a) => `${a.name}=${a.value}`).sort();
      const band = parseFloat((b.querySelector('.kv-gate__band') as HTMLElement).style.width);
      return { attrs, text: b.textContent, band: Math.round(band / 5) * 5 };
    };
    type('23'); // wrong (11 + 11 = 22)
    const wrongIdle = look();
    fireEvent.mouseDown(holdButton());
    act(() => void vi.advanceTimersByTime(750));
    const wrongHeld = look();
    fireEvent.mouseUp(holdButton());
    expect(feedback()).toBe('');
    type('22'); // right
    expect(look()).toEqual(wrongIdle);
    fireEvent.mouseDown(holdButton());
    act(() => void vi.advanceTimersByTime(750));
    expect(look()).toEqual(wrongHeld);
    expect(wrongHeld.text).toBe('Mantén pulsado...');
  });

  it('a wrong sum after a full hold draws a new sum, empties the field and makes the button wait', () => {
    const { onPass } = renderGate(sequence(0, 0, 0.5, 0.5));
    type('23');
    fireEvent.mouseDown(holdButton());
    act(() => void vi.advanceTimersByTime(1500));
    fireEvent.mouseUp(holdButton());
    expect(feedback()).toBe('Resuelve la operación primero.');
    expect(screen.getByLabelText('Cuánto es 50 más 50')).toBe(document.activeElement);
    expect(input().value).toBe('');
    expect(holdButton().textContent).toBe(WAIT_LABEL);
    expect(holdButton().getAttribute('aria-disabled')).toBe('true');
    // Pressing while it waits does nothing, even with the right sum.
    type('100');
    fireEvent.mouseDown(holdButton());
    act(() => void vi.advanceTimersByTime(1600));
    fireEvent.mouseUp(holdButton());
    expect(onPass).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(400));
    expect(holdButton().textContent).toBe('Mantén pulsado para continuar');
    fireEvent.mouseDown(holdButton());
    act(() => void vi.advanceTimersByTime(1500));
    expect(onPass).toHaveBeenCalledTimes(1);
  });

  it.each([
    [1, 2000],
    [2, 4000],
    [3, 8000],
    [4, 16_000],
    [5, 30_000],
    [9, 30_000],
  ])('miss %i waits %i ms', (missCount, ms) => {
    expect(waitAfterMiss(missCount)).toBe(ms);
  });

  it('each miss waits longer, closing and reopening the gate does not skip the wait, a pass forgets the misses', () => {
    const missOnce = () => {
      type('1');
      fireEvent.mouseDown(holdButton());
      act(() => void vi.advanceTimersByTime(1500));
      fireEvent.mouseUp(holdButton());
    };
    const waitsFor = () => {
      let ms = 0;
      while (holdButton().textContent === WAIT_LABEL) {
        act(() => void vi.advanceTimersByTime(100));
        ms += 100;
      }
      return ms;
    };
    const first = renderGate();
    missOnce();
    expect(waitsFor()).toBe(2000);
    missOnce();
    expect(waitsFor()).toBe(4000);
    missOnce();
    act(() => void vi.advanceTimersByTime(1000));
    cleanup(); // "Volver", then the child opens the gate again
    const second = renderGate();
    expect(holdButton().textContent).toBe(WAIT_LABEL);
    expect(waitsFor()).toBe(7000);
    type('22');
    fireEvent.mouseDown(holdButton());
    act(() => void vi.advanceTimersByTime(1500));
    expect(second.onPass).toHaveBeenCalledTimes(1);
    expect(first.onPass).not.toHaveBeenCalled();
    cleanup();
    renderGate();
    missOnce();
    expect(waitsFor()).toBe(2000);
  });

  it('a press with an empty field asks for the sum at once, without a new sum or a wait', () => {
    renderGate(sequence(0, 0, 0.5, 0.5));
    fireEvent.mouseDown(holdButton());
    expect(feedback()).toBe('Resuelve la operación primero.');
    expect(screen.getByLabelText('Cuánto es 11 más 11')).toBeTruthy();
    expect(holdButton().textContent).toBe('Mantén pulsado para continuar');
  });

  it.each([
    ['Enter', 'Enter'],
    ['Space', ' '],
  ])('%s held on the hold button counts as holding; released early it does not', (_name, key) => {
    const { onPass } = renderGate();
    type('22');
    const button = holdButton();
    button.focus();
    fireEvent.keyDown(button, { key });
    act(() => void vi.advanceTimersByTime(1000));
    fireEvent.keyUp(button, { key });
    act(() => void vi.advanceTimersByTime(1000));
    expect(onPass).not.toHaveBeenCalled();
    expect(feedback()).toBe('');
    fireEvent.keyDown(button, { key });
    // The keyboard's auto-repeat does not restart the hold.
    for (let i = 0; i < 10; i++) {
      act(() => void vi.advanceTimersByTime(140));
      fireEvent.keyDown(button, { key, repeat: true });
    }
    act(() => void vi.advanceTimersByTime(100));
    expect(onPass).toHaveBeenCalledTimes(1);
  });

  it('moving the focus away from the button cancels a keyboard hold', () => {
    const { onPass } = renderGate();
    type('22');
    holdButton().focus();
    fireEvent.keyDown(holdButton(), { key: 'Enter' });
    act(() => void vi.advanceTimersByTime(700));
    fireEvent.blur(holdButton());
    act(() => void vi.advanceTimersByTime(1000));
    expect(onPass).not.toHaveBeenCalled();
  });

  it('holding 1.4 s and releasing does not pass; holding 1.5 s passes', () => {
    const { onPass } = renderGate();
    type('22');
    fireEvent.mouseDown(holdButton());
    expect(holdButton().textContent).toBe('Mantén pulsado...');
    act(() => void vi.advanceTimersByTime(1400));
    const band = holdButton().querySelector('.kv-gate__band') as HTMLElement;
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

  it('Tab and Shift+Tab cycle through the answer field, the hold button and "Volver" only', () => {
    renderGate();
    const back = screen.getByRole('button', { name: 'Volver' });
    const order = [input(), holdButton(), back];
    const visited = [];
    for (let i = 0; i < 4; i++) {
      fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
      visited.push(order.indexOf(document.activeElement as HTMLElement));
    }
    expect(visited).toEqual([1, 2, 0, 1]);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(back);
    document.body.focus();
    fireEvent.keyDown(document.body, { key: 'Tab' });
    expect(document.activeElement).toBe(input());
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
