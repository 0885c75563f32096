// Paths of the brand images served under /brand/.
export const BRAND_IMAGES = {
  mascotWelcome: '/brand/korvik-mascot-welcome.png',
  mascotHappy: '/brand/korvik-happy.png',
  mascotThinking: '/brand/korvik-thinking.png',
  mascotSad: '/brand/korvik-sad.png',
  marlo: '/brand/marlo.png',
  ferra: '/brand/ferra.png',
  tobo: '/brand/tobo.png',
  zeku: '/brand/zeku.png',
} as const;

export type MascotExpression = 'welcome' | 'thinking' | 'happy' | 'sad';

export const MASCOT_IMAGE: Record<MascotExpression, string> = {
  welcome: BRAND_IMAGES.mascotWelcome,
  thinking: BRAND_IMAGES.mascotThinking,
  happy: BRAND_IMAGES.mascotHappy,
  sad: BRAND_IMAGES.mascotSad,
};
