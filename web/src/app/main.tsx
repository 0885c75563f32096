import { render } from 'preact';
import '../ui/tokens.css';
import '../kidsafe/kidsafe.css';
import './app.css';
import { setIdentityFactory } from '../auth/identity';
import { createLazyIdentity, storageMayHoldUser } from '../auth/lazyIdentity';
import { buildProfile, sharedConfigFromProfile } from '../shared/buildConfig';
import { configureShared, getSharedConfig, isSharedConfigured } from '../shared/config';
import { App } from './App';

if (!isSharedConfigured()) configureShared(sharedConfigFromProfile(buildProfile()));
// The identity library is a chunk of its own: the login card paints without it when nobody is stored.
setIdentityFactory(() =>
  createLazyIdentity(
    () =>
      import('../auth/firebase').then(({ createFirebaseIdentity }) =>
        createFirebaseIdentity(getSharedConfig().firebase),
      ),
    () => storageMayHoldUser(() => window.localStorage),
  ),
);

const root = document.getElementById('root');
if (root) render(<App />, root);
