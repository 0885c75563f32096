// The enrichment media the scripted lesson points at: a short spoken clip for the video enrichment
// (audio in a WAV container, which the webview's media element plays) and a small page for the game.
import { escapeHtml } from '../http/respond.js';
import { pcmToWav } from './voice/speech.js';

const GAME_PAGE = `<!doctype html><html lang="es"><head><meta charset="utf-8"><title>${escapeHtml('Juego de fracciones')}</title></head><body style="font-family:system-ui,sans-serif;background:#1a1530;color:#f4f1ff;text-align:center;padding:2rem"><h1>🍕 Juego de fracciones</h1><p>Este juego se muestra dentro de la clase de Korvik.</p></body></html>`;

export function createMedia({ synthesize }) {
  let clip = null;
  return {
    async serve(name, res) {
      if (name === 'juego-fracciones.html') {
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(GAME_PAGE) });
        res.end(GAME_PAGE);
        return true;
      }
      if (name === 'video-fracciones.wav') {
        clip ??= pcmToWav(await synthesize('Si partimos una arepa en cuatro partes iguales, cada parte es un cuarto.'));
        res.writeHead(200, { 'Content-Type': 'audio/wav', 'Content-Length': clip.length, 'Accept-Ranges': 'none' });
        res.end(clip);
        return true;
      }
      return false;
    },
  };
}
