export { AuthProvider, useAuth, TOKEN_REFRESH_MS, type AuthContextValue, type AuthState } from './AuthProvider';
export {
  currentIdToken,
  getIdentityClient,
  setIdentityClient,
  setIdentityFactory,
  type IdentityClient,
  type IdentityUser,
} from './identity';
export { authorizedRequest } from './authorizedRequest';
export { redirectToSignIn } from './redirect';
export { ensureUserProvisioned, type ProvisionResult } from './provisioning';
export {
  buildAuthorizationUrl,
  signInWithGoogle,
  googleSignInSettings,
  type GoogleSignInSettings,
} from './googleSignIn';
export { LoginScreen } from './LoginScreen';
