// @ts-check
// The Spanish pages a parent sees in the browser: the account choice and the error page.
import { escapeHtml } from '../http/respond.js';

const STYLE = `body{font-family:system-ui,sans-serif;background:#f1f3f4;color:#202124;margin:0;display:flex;justify-content:center;padding-top:4rem}
main{background:#fff;border:1px solid #dadce0;border-radius:8px;padding:36px 40px;width:100%;max-width:420px}
h1{font-size:1.5rem;font-weight:400;margin:0 0 .5rem}p{color:#5f6368;margin:0 0 1.5rem}
button{display:flex;gap:12px;align-items:center;width:100%;text-align:left;background:#fff;border:0;border-top:1px solid #dadce0;padding:14px 4px;font:inherit;cursor:pointer}
button:hover{background:#f8f9fa}.avatar{width:32px;height:32px;border-radius:50%;background:#5b3fff;color:#fff;display:flex;align-items:center;justify-content:center;font-weight:600}
.email{color:#5f6368;font-size:.875rem}.deny{justify-content:center;color:#1a73e8;border-bottom:1px solid #dadce0}
code{background:#f1f3f4;padding:2px 6px;border-radius:4px}`;

const layout = (title, body) =>
  `<!doctype html><html lang="es"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>${escapeHtml(title)}</title><style>${STYLE}</style></head><body><main>${body}</main></body></html>`;

export function accountChoicePage({ requestId, accounts, appName = 'Korvik' }) {
  const hidden = `<input type="hidden" name="request_id" value="${escapeHtml(requestId)}">`;
  const rows = accounts
    .map(
      (a, i) =>
        `<button type="submit" name="account" value="${i}" data-email="${escapeHtml(a.email)}"><span class="avatar">${escapeHtml(a.given_name[0])}</span><span><strong>${escapeHtml(a.name)}</strong><br><span class="email">${escapeHtml(a.email)}</span></span></button>`,
    )
    .join('');
  return layout(
    'Inicia sesión: Cuentas de Google',
    `<h1>Elige una cuenta</h1><p>para continuar a ${escapeHtml(appName)}</p>` +
      `<form method="post" action="/o/oauth2/v2/auth/decision">${hidden}${rows}` +
      `<button type="submit" name="decision" value="deny" class="deny">Cancelar</button></form>`,
  );
}

/** @param {{ error?: string, description?: string }} failure */
export function errorPage({ error, description }) {
  return layout(
    'Error de autorización',
    `<h1>Error de autorización</h1><p>Error 400: <code data-error="${escapeHtml(error)}">${escapeHtml(error)}</code></p><p>${escapeHtml(description)}</p>`,
  );
}
