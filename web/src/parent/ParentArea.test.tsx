// The parent area over the real REST client, talking to a small service on loopback.
import { fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { setIdentityClient } from '../auth/identity';
import { configureShared, resetSharedConfig } from '../shared/config';
import { ParentArea } from './ParentArea';

interface Seen {
  method: string;
  url: string;
  authorization: string | undefined;
  client: string | undefined;
  body: string;
}

const CHILD_ID = 'hijo 1/a';
const seen: Seen[] = [];
let server: Server;

const readBody = (req: IncomingMessage) =>
  new Promise<string>((resolve) => {
    let body = '';
    req.on('data', (chunk: Buffer) => (body += chunk.toString('utf8')));
    req.on('end', () => resolve(body));
  });

function answer(url: string, method: string): [number, unknown] {
  const path = url.split('?')[0];
  if (path === '/api/v1/parents/me/children') {
    return [
      200,
      {
        children: [
          { id: CHILD_ID, name: 'Valentina Ríos', grade_level: 3, school_name: null, active_brains: ['public'] },
        ],
      },
    ];
  }
  if (path === '/api/v1/sessions') {
    return [
      200,
      [
        { id: 'con análisis', status: 'completed', started_at: '2026-03-02T21:00:00Z', duration_s: 2100 },
        { id: 'sin-analisis', status: 'interrupted', started_at: '2026-03-01T15:10:00Z', duration_s: 89 },
      ],
    ];
  }
  if (path === `/api/v1/sessions/${encodeURIComponent('con análisis')}/analysis`) {
    return [
      200,
      { summary: 'Repasó fracciones.', sentiment: 'positivo', engagement: 'medio', evaluation_result: null },
    ];
  }
  if (path === '/api/v1/sessions/sin-analisis/analysis') return [404, { detail: 'not found' }];
  if (path === `/api/v1/parents/children/${encodeURIComponent(CHILD_ID)}/topics`) {
    return [
      200,
      {
        topics: [
          {
            subject: 'math',
            slug: 'fracciones',
            name: { es: 'Fracciones' },
            status: { grounded: true },
            display_order: 1,
          },
        ],
      },
    ];
  }
  if (path === `/api/v1/children/${encodeURIComponent(CHILD_ID)}/agenda` && method === 'POST') {
    return [429, {}];
  }
  return [500, {}];
}

beforeAll(async () => {
  server = createServer(async (req, res) => {
    const body = await readBody(req);
    seen.push({
      method: req.method ?? '',
      url: req.url ?? '',
      authorization: req.headers.authorization,
      client: req.headers['x-korvik-client'] as string | undefined,
      body,
    });
    const [status, json] = answer(req.url ?? '', req.method ?? '');
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(json));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  configureShared({
    apiBaseUrl: `http://127.0.0.1:${port}`,
    useMocks: false,
    firebase: { apiKey: 'k', authDomain: 'd', projectId: 'p', storageBucket: 's', messagingSenderId: 'm', appId: 'a' },
    recaptchaSiteKey: '',
    featureUploadImage: false,
    loginPath: '/',
    clientPlatform: 'desktop',
  });
  const user = { uid: 'u1', displayName: 'Marta', email: 'marta@example.com' };
  setIdentityClient({
    onUserChanged: () => () => {},
    signInWithGoogleIdToken: async () => {},
    currentUser: () => user,
    getIdToken: async () => 'token-1',
    signOut: async () => {},
  });
});

afterAll(async () => {
  setIdentityClient(null);
  resetSharedConfig();
  await new Promise<void>((resolve) => server.close(() => resolve()));
});

describe('ParentArea over the REST client', () => {
  it('reads the family, sessions and analyses and reports a refused lesson of the day', async () => {
    render(<ParentArea displayName="Marta" email="marta@example.com" idToken="token-1" onBack={() => {}} />);
    const card = await screen.findByRole('article', { name: 'Valentina Ríos' });
    expect(within(card).getByText('VR')).toBeTruthy();
    expect(within(card).getByText('Tercero')).toBeTruthy();

    const first = await within(card).findByRole('button', { name: /Completada · 35 min/ });
    const second = within(card).getByRole('button', { name: /Interrumpida · 1 min/ });
    fireEvent.click(first);
    expect(await within(card).findByText('Ánimo: Positivo')).toBeTruthy();
    expect(within(card).getByText('Participación: Media')).toBeTruthy();
    expect(within(card).queryByText('Repaso de la clase')).toBeNull();
    fireEvent.click(second);
    expect(await within(card).findByText('El análisis de esta sesión aún no está disponible.')).toBeTruthy();

    fireEvent.click(within(card).getByRole('button', { name: 'Fijar la clase de hoy de Valentina Ríos' }));
    fireEvent.click(await within(card).findByRole('button', { name: /Fracciones/ }));
    await waitFor(() =>
      expect(within(card).getByRole('alert').textContent).toBe(
        'Estás fijando temas muy seguido. Espera un momento e intenta de nuevo.',
      ),
    );
    expect(within(card).getByRole('button', { name: 'Reintentar' })).toBeTruthy();

    const encodedId = encodeURIComponent(CHILD_ID);
    expect(seen.map((request) => `${request.method} ${request.url}`)).toEqual([
      'GET /api/v1/parents/me/children',
      `GET /api/v1/sessions?child_id=${encodedId}`,
      `GET /api/v1/sessions/${encodeURIComponent('con análisis')}/analysis`,
      'GET /api/v1/sessions/sin-analisis/analysis',
      `GET /api/v1/parents/children/${encodedId}/topics`,
      `POST /api/v1/children/${encodedId}/agenda`,
    ]);
    expect(new Set(seen.map((request) => request.authorization))).toEqual(new Set(['Bearer token-1']));
    expect(new Set(seen.map((request) => request.client))).toEqual(new Set(['desktop']));
    expect(JSON.parse(seen.at(-1)!.body)).toEqual({ subject: 'math', topic: 'fracciones', title: 'Fracciones' });
  });
});
