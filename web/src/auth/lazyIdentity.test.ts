import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeIdentity } from '../test/fakeIdentity';
import type { IdentityClient, IdentityUser } from './identity';
import { createLazyIdentity, storageMayHoldUser } from './lazyIdentity';

const ANA: IdentityUser = { uid: 'uid-ana', displayName: 'Ana', email: null };

/** A loader the test resolves or rejects by hand, counting how often the library was asked for. */
function controlledLoader() {
  const control = {
    loads: 0,
    resolve: (_client: IdentityClient) => {},
    reject: (_error: unknown) => {},
    load: () => {
      control.loads++;
      return new Promise<IdentityClient>((resolve, reject) => {
        control.resolve = resolve;
        control.reject = reject;
      });
    },
  };
  return control;
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

afterEach(() => vi.restoreAllMocks());

describe('identity client loaded on first need', () => {
  it('loads nothing until a call needs the library, and loads it once for every call after', async () => {
    const loader = controlledLoader();
    const lazy = createLazyIdentity(loader.load, () => false);
    expect(lazy.currentUser()).toBeNull();
    expect(lazy.mayHaveStoredUser?.()).toBe(false);
    expect(loader.loads).toBe(0);

    const token = lazy.getIdToken(false);
    const signOut = lazy.signOut();
    lazy.onUserChanged(() => {});
    expect(loader.loads).toBe(1);

    const real = new FakeIdentity();
    real.user = ANA;
    loader.resolve(real);
    await expect(token).resolves.toBe('id-token-1');
    await signOut;
    expect(real.signOuts).toBe(1);
    await lazy.signInWithGoogleIdToken('google-token');
    expect(real.signInTokens).toEqual(['google-token']);
    expect(lazy.currentUser()).toEqual(real.signInUser);
    expect(loader.loads).toBe(1);
  });

  it('passes a subscription made before the load on, and drops one ended before the load', async () => {
    const loader = controlledLoader();
    const lazy = createLazyIdentity(loader.load, () => true);
    const kept: (IdentityUser | null)[] = [];
    const dropped: (IdentityUser | null)[] = [];
    lazy.onUserChanged((user) => kept.push(user));
    const end = lazy.onUserChanged((user) => dropped.push(user));
    end();

    const real = new FakeIdentity();
    loader.resolve(real);
    await settle();
    real.report(ANA);
    real.report(null);
    expect(kept).toEqual([ANA, null]);
    expect(dropped).toEqual([]);
  });

  it('reports nobody signed in when the library fails to load, and tries again on the next call', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const loader = controlledLoader();
    const lazy = createLazyIdentity(loader.load, () => true);
    const reports: (IdentityUser | null)[] = [];
    lazy.onUserChanged((user) => reports.push(user));
    const token = lazy.getIdToken(false);
    loader.reject(new Error('chunk'));
    await expect(token).rejects.toThrow('chunk');
    expect(reports).toEqual([null]);

    const again = lazy.getIdToken(false);
    expect(loader.loads).toBe(2);
    loader.resolve(new FakeIdentity());
    await expect(again).resolves.toBeNull();
  });
});

describe('stored user read without the library', () => {
  const storage = (keys: string[]) => () => {
    const map = new Map(keys.map((key) => [key, '{}']));
    return { length: map.size, key: (i: number) => [...map.keys()][i] ?? null } as Storage;
  };
  it.each([
    ['an empty storage', storage([]), false],
    ['other keys only', storage(['korvik:avatar', 'firebase:host:x']), false],
    ['a stored user', storage(['korvik:avatar', 'firebase:authUser:key:[DEFAULT]']), true],
    [
      'a storage that cannot be read',
      () => {
        throw new DOMException('denied', 'SecurityError');
      },
      true,
    ],
  ])('%s', (_name, read, expected) => {
    expect(storageMayHoldUser(read)).toBe(expected);
  });
});
