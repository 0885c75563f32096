import type { SharedConfig } from './config';
import type { BuildProfile } from './profile';

/** The configuration of this build, taken from the build profile that Vite injected. */
export function sharedConfigFromProfile(profile: BuildProfile): SharedConfig {
  return {
    apiBaseUrl: profile.apiBaseUrl.replace(/\/+$/, ''),
    useMocks: false,
    firebase: { ...profile.firebase },
    recaptchaSiteKey: '',
    featureUploadImage: false,
    loginPath: '/',
    clientPlatform: 'desktop',
  };
}

export function buildProfile(): BuildProfile {
  return __KORVIK_PROFILE__;
}
