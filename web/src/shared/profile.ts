// Shape of a build profile (profiles/*.json), injected at build time as __KORVIK_PROFILE__.
import type { FirebaseSettings } from './config';
export interface BuildProfile {
  name: string;
  apiBaseUrl: string;
  realtimeWsUrl: string;
  google: {
    authorizationEndpoint: string;
    tokenEndpoint: string;
    clientId: string;
    clientSecret: string;
  };
  firebase: FirebaseSettings;
  allowlist?: {
    productHost: string;
    realtimeServicePrefix: string;
    realtimeHostingDomain: string;
    googleSignInHost: string;
    appleSignInHost: string;
  };
}
