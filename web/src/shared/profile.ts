// Shape of a build profile (profiles/*.json), injected at build time as __KORVIK_PROFILE__.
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
  firebase: {
    apiKey: string;
    authDomain: string;
    projectId: string;
    storageBucket: string;
    messagingSenderId: string;
    appId: string;
    authEmulatorHost?: string;
  };
  allowlist?: {
    productHost: string;
    realtimeServicePrefix: string;
    realtimeHostingDomain: string;
    googleSignInHost: string;
    appleSignInHost: string;
  };
}
