// @ts-check
// The enrichment media the scripted lessons point at: a real WebM/VP8 video with a spoken track (made at setup
// by standins/scripts/make-video.sh, nothing downloaded) and a small page for the embedded game; plus a file
// served as an attachment, which a webview that allows downloads would save.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { escapeHtml } from '../http/respond.js';

const GAME_PAGE = `<!doctype html><html lang="es"><head><meta charset="utf-8"><title>${escapeHtml('Juego de fracciones')}</title></head><body style="font-family:system-ui,sans-serif;background:#1a1530;color:#f4f1ff;text-align:center;padding:2rem"><h1>🍕 Juego de fracciones</h1><p id="estado">Este juego se muestra dentro de la clase de Korvik.</p><script>document.getElementById('estado').textContent += ' ¡Listo para jugar!';</script></body></html>`;

/** An empty ZIP archive: only the end-of-central-directory record. */
const EMPTY_ZIP = Buffer.concat([Buffer.from([0x50, 0x4b, 0x05, 0x06]), Buffer.alloc(18)]);

/** Where scripts/setup leaves the video; KORVIK_STANDIN_VIDEO points elsewhere. */
export const VIDEO_FILE =
  process.env.KORVIK_STANDIN_VIDEO ||
  fileURLToPath(new URL('../../../.cache/standins/video-fracciones.webm', import.meta.url));

/** The byte range of a "Range: bytes=a-b" header within `size`, or null for the whole body; 'invalid' when unsatisfiable. */
export function parseRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(String(header ?? '').trim());
  if (!match || (match[1] === '' && match[2] === '')) return null;
  let start;
  let end;
  if (match[1] === '') {
    start = Math.max(0, size - Number(match[2]));
    end = size - 1;
  } else {
    start = Number(match[1]);
    end = match[2] === '' ? size - 1 : Math.min(Number(match[2]), size - 1);
  }
  if (start >= size || start > end) return 'invalid';
  return { start, end };
}

/** @param {{ logger?: import('../log.js').Logger, videoFile?: string }} [options] */
export function createMedia({ logger, videoFile = VIDEO_FILE } = {}) {
  let video = null;
  return {
    async serve(name, res, req) {
      if (name === 'juego-fracciones.html') {
        res.writeHead(200, {
          'Content-Type': 'text/html; charset=utf-8',
          'Content-Length': Buffer.byteLength(GAME_PAGE),
        });
        res.end(GAME_PAGE);
        return true;
      }
      if (name === 'tarea.zip') {
        // A file the webview cannot show, sent as an attachment: what a download looks like to the app.
        res.writeHead(200, {
          'Content-Type': 'application/zip',
          'Content-Disposition': 'attachment; filename="tarea.zip"',
          'Content-Length': EMPTY_ZIP.length,
        });
        res.end(EMPTY_ZIP);
        return true;
      }
      if (name === 'video-fracciones.webm') {
        try {
          video ??= await readFile(videoFile);
        } catch (err) {
          logger?.error('Falta el video de la clase; scripts/setup lo genera', {
            file: videoFile,
            error: String(err.message ?? err),
          });
          res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
          res.end('Video no disponible');
          return true;
        }
        // The webview's media player reads the file in ranges.
        const range = parseRange(req?.headers?.range, video.length);
        if (range === 'invalid') {
          res.writeHead(416, { 'Content-Range': `bytes */${video.length}` });
          res.end();
          return true;
        }
        const { start, end } = range ?? { start: 0, end: video.length - 1 };
        const headers = { 'Content-Type': 'video/webm', 'Content-Length': end - start + 1, 'Accept-Ranges': 'bytes' };
        if (range) headers['Content-Range'] = `bytes ${start}-${end}/${video.length}`;
        res.writeHead(range ? 206 : 200, headers);
        res.end(video.subarray(start, end + 1));
        return true;
      }
      return false;
    },
  };
}
