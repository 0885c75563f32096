import { render, screen } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { BRAND_IMAGES } from './brand';
import { Mascot } from './Mascot';

describe('Mascot', () => {
  it.each([
    ['welcome', false, 'Korvik te saluda con la mano levantada', BRAND_IMAGES.mascotWelcome],
    ['thinking', false, 'Korvik está pensando', BRAND_IMAGES.mascotThinking],
    ['happy', false, 'Korvik está feliz y celebrando', BRAND_IMAGES.mascotHappy],
    ['sad', false, 'Korvik te acompaña con cariño', BRAND_IMAGES.mascotSad],
    ['sad', true, 'Korvik está hablando', BRAND_IMAGES.mascotSad],
  ] as const)('%s (speaking %s) is labelled "%s"', (expression, isSpeaking, label, src) => {
    render(<Mascot expression={expression} isSpeaking={isSpeaking} size={120} />);
    const box = screen.getByRole('img', { name: label });
    expect(box.dataset.expression).toBe(expression);
    expect(box.dataset.speaking).toBe(String(isSpeaking));
    expect(box.style.width).toBe('120px');
    const img = box.querySelector('img')!;
    expect(img.getAttribute('src')).toBe(src);
    expect(img.getAttribute('draggable')).toBe('false');
  });

  it('defaults to the welcome expression at 320 px, not speaking', () => {
    render(<Mascot />);
    const box = screen.getByRole('img', { name: 'Korvik te saluda con la mano levantada' });
    expect(box.style.height).toBe('320px');
    expect(box.dataset.lipSync).toBe('none');
  });
});
