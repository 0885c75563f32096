// Colours of the UI, for the places that set them from code. The stylesheet defines the same values as
// --korvik-* custom properties (tokens.css).
export const palette = {
  bg: '#0d0b1a',
  surface: '#1a1730',
  surface2: '#231f40',
  purple: '#6b4eff',
  purpleDark: '#4a35c8',
  purpleLight: '#9b85ff',
  gold: '#ffd166',
  text: '#f0eeff',
  textMuted: '#8e87ba',
  success: '#4ade80',
  error: '#f87171',
  warning: '#fbbf24',
} as const;

/** Token set of the parent area's cards and buttons. */
export const parentPalette = {
  background: '#0d0b1a',
  foreground: '#f0eeff',
  card: '#1a1730',
  primary: '#6b4eff',
  primaryForeground: '#ffffff',
  secondary: '#231f40',
  muted: '#231f40',
  mutedForeground: '#8e87ba',
  accent: '#9b85ff',
  destructive: '#f87171',
  border: 'rgba(107,78,255,0.25)',
  input: 'rgba(107,78,255,0.4)',
  ring: '#9b85ff',
  radius: '0.625rem',
} as const;

/** Extra colours of the lesson cards. */
export const lessonPalette = {
  aqua: '#7FFFD4',
  amber: '#FFD166',
  orange: '#FFB86B',
  lavender: '#C9C0E8',
  inactive: '#9A91BE',
  focusRing: '#9F7AEA',
  cardGradient: 'linear-gradient(135deg, #1A1530 0%, #1F1A40 50%, #2A1F50 100%)',
} as const;
