import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useMemo, useState } from 'preact/hooks';

export type RouteName = 'session' | 'parent';

export interface Navigation {
  /** Top of the stack. */
  current: RouteName;
  navigate(route: RouteName): void;
  /** Pops one route; never below one entry. */
  back(): void;
  canGoBack: boolean;
}

const NavigationContext = createContext<Navigation | null>(null);

export function NavigationProvider({ initial, children }: { initial: RouteName; children: ComponentChildren }) {
  const [stack, setStack] = useState<RouteName[]>([initial]);
  const navigate = useCallback((route: RouteName) => setStack((s) => [...s, route]), []);
  const back = useCallback(() => setStack((s) => (s.length > 1 ? s.slice(0, -1) : s)), []);
  const value = useMemo(
    () => ({ current: stack[stack.length - 1]!, navigate, back, canGoBack: stack.length > 1 }),
    [stack, navigate, back],
  );
  return <NavigationContext.Provider value={value}>{children}</NavigationContext.Provider>;
}

export function useNavigation(): Navigation {
  const value = useContext(NavigationContext);
  if (!value) throw new Error('useNavigation debe usarse dentro de <NavigationProvider>.');
  return value;
}
