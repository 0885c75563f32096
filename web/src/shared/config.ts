// Build-time configuration of the web UI. Installed once at start-up; every module reads it through the getter.
export interface FirebaseSettings {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
  /** host:port of a local identity-service emulator; absent in the shipped build. */
  authEmulatorHost?: string;
}

export interface SharedConfig {
  /** Base URL of the tutoring service's REST API, no trailing slash. */
  apiBaseUrl: string;
  /** When true the REST reads and the two REST writes answer from built-in sample data. */
  useMocks: boolean;
  firebase: FirebaseSettings;
  recaptchaSiteKey: string;
  featureUploadImage: boolean;
  /** Page the redirect to sign-in loads. */
  loginPath: string;
  /** Sent with every HTTP request as X-Korvik-Client. */
  clientPlatform: string;
}

export const NOT_CONFIGURED_MESSAGE =
  '@korvik/shared no configurado: llama configureShared() en el arranque de la app.';

let installed: SharedConfig | null = null;

export function configureShared(config: SharedConfig): void {
  installed = config;
}

export function isSharedConfigured(): boolean {
  return installed !== null;
}

/** The installed configuration; throws the not-configured error before `configureShared` ran. */
export function getSharedConfig(): SharedConfig {
  if (installed === null) throw new Error(NOT_CONFIGURED_MESSAGE);
  return installed;
}

/** Removes the installed configuration (tests only). */
export function resetSharedConfig(): void {
  installed = null;
}
