import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { configureForTest } from '../test/config';
import { NOT_CONFIGURED_MESSAGE, getSharedConfig, resetSharedConfig } from './config';
import { newCorrelationId, request } from './request';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('request wrapper', () => {
  let fetchMock: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    fetchMock = vi.fn(async () => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    resetSharedConfig();
  });

  const sentHeaders = (call: number) => new Headers((fetchMock.mock.calls[call]![1] as RequestInit).headers);

  it('puts a fresh correlation id, JSON content type and the client platform on a plain GET', async () => {
    configureForTest();
    const first = await request('https://x.test/a', { headers: { 'X-Extra': '1' } });
    const second = await request('https://x.test/a');
    const h = sentHeaders(0);
    expect(h.get('X-Correlation-ID')).toMatch(UUID_V4);
    expect(h.get('X-Correlation-ID')).toBe(first.correlationId);
    expect(h.get('Content-Type')).toBe('application/json');
    expect(h.get('X-Korvik-Client')).toBe('desktop');
    expect(h.get('X-Extra')).toBe('1');
    expect(second.correlationId).not.toBe(first.correlationId);
    expect((fetchMock.mock.calls[0]![1] as RequestInit).method).toBeUndefined();
  });

  it("keeps the caller's content type, method and body", async () => {
    configureForTest();
    await request('https://x.test/form', { method: 'POST', body: 'a=1', headers: { 'Content-Type': 'text/plain' } });
    const init = fetchMock.mock.calls[0]![1] as RequestInit;
    expect(sentHeaders(0).get('Content-Type')).toBe('text/plain');
    expect(init.method).toBe('POST');
    expect(init.body).toBe('a=1');
  });

  it('leaves out X-Korvik-Client without a configuration or with an empty platform', async () => {
    await request('https://x.test/');
    expect(sentHeaders(0).has('X-Korvik-Client')).toBe(false);
    configureForTest({ clientPlatform: '' });
    await request('https://x.test/');
    expect(sentHeaders(1).has('X-Korvik-Client')).toBe(false);
  });

  it('does not retry a failed request', async () => {
    fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    await expect(request('https://x.test/')).rejects.toThrow('Failed to fetch');
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});

describe('correlation id', () => {
  it('has the version 4 layout at the extremes of the random source', () => {
    expect(newCorrelationId(() => 0)).toBe('00000000-0000-4000-8000-000000000000');
    expect(newCorrelationId(() => 0.9999)).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    for (let i = 0; i < 50; i++) expect(newCorrelationId()).toMatch(UUID_V4);
  });
});

describe('shared configuration', () => {
  it('fails with the exact text before configureShared ran', () => {
    resetSharedConfig();
    expect(() => getSharedConfig()).toThrow(NOT_CONFIGURED_MESSAGE);
    expect(NOT_CONFIGURED_MESSAGE).toBe(
      '@korvik/shared no configurado: llama configureShared() en el arranque de la app.',
    );
  });
});
