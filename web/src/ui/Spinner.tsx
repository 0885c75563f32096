/** The loading ring: 56 px on the loading screen, 48 px on cards. */
export function Spinner({ size = 48, label }: { size?: number; label?: string }) {
  return (
    <span
      class="kv-spinner"
      style={{ width: `${size}px`, height: `${size}px` }}
      role={label ? 'status' : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    />
  );
}
