export { BRAND_IMAGES, MASCOT_IMAGE, type MascotExpression } from './brand';
export { palette, parentPalette, lessonPalette } from './palette';
export { Spinner } from './Spinner';
export { Mascot, mascotLabel, type MascotProps } from './Mascot';
export { focusTarget, useFocusWhenLost, useScreenFocus } from './focus';
