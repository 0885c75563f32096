// The "parent" route's screen: the parent area over the tutoring service's REST API.
import type { ParentAreaProps } from '../app/screenProps';
import { ParentAreaView } from './ParentAreaView';
import { restParentApi } from './restApi';

export function ParentArea(props: ParentAreaProps) {
  return <ParentAreaView {...props} api={restParentApi} />;
}
