import { configureShared, type SharedConfig } from '../shared/config';

export const TEST_API = 'https://api.test.korvik';

export function testConfig(overrides: Partial<SharedConfig> = {}): SharedConfig {
  return {
    apiBaseUrl: TEST_API,
    useMocks: false,
    firebase: {
      apiKey: 'k',
      authDomain: 'd',
      projectId: 'p',
      storageBucket: 's',
      messagingSenderId: 'm',
      appId: 'a',
    },
    recaptchaSiteKey: '',
    featureUploadImage: false,
    loginPath: '/',
    clientPlatform: 'desktop',
    ...overrides,
  };
}

export function configureForTest(overrides: Partial<SharedConfig> = {}): SharedConfig {
  const config = testConfig(overrides);
  configureShared(config);
  return config;
}
