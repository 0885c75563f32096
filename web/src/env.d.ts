/// <reference types="vite/client" />
declare const __KORVIK_PROFILE__: import('./shared/profile').BuildProfile;
