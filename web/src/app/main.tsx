import { render } from 'preact';
import '../ui/tokens.css';
import '../kidsafe/kidsafe.css';
import './app.css';
import { createFirebaseIdentity } from '../auth/firebase';
import { setIdentityFactory } from '../auth/identity';
import { buildProfile, sharedConfigFromProfile } from '../shared/buildConfig';
import { configureShared, getSharedConfig, isSharedConfigured } from '../shared/config';
import { App } from './App';

if (!isSharedConfigured()) configureShared(sharedConfigFromProfile(buildProfile()));
setIdentityFactory(() => createFirebaseIdentity(getSharedConfig().firebase));

const root = document.getElementById('root');
if (root) render(<App />, root);
