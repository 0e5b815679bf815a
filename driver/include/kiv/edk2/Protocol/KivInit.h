/** @file
  KIV_INIT_PROTOCOL: the Kiv southbridge driver's configuration record and
  its USB port services, for other DXE drivers.

  The driver installs it once its start-up has run; a driver that needs it
  is dispatched after it with a dependency expression on
  gKivInitProtocolGuid. The slots, their widths and the services' parameters
  come from the driver's own face, kiv/init_protocol.h, so these names and
  the driver cannot drift apart.

  Built against MdePkg's Uefi.h (or any definition of the UEFI 2.10 base
  types) by a C99 compiler.
**/

#ifndef __KIV_INIT_PROTOCOL_H__
#define __KIV_INIT_PROTOCOL_H__

#include "KivDataBlock.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"

//
// KIV_INIT_PROTOCOL_GUID comes from kiv/guids.h.
//
extern EFI_GUID gKivInitProtocolGuid;

typedef struct _KIV_INIT_PROTOCOL KIV_INIT_PROTOCOL;

//
// The revision the protocol's Revision slot holds.
//
#define KIV_INIT_PROTOCOL_REVISION KIV_FACE_NAME(kKivInitRevision)

/**
  Maps a USB port of a socket to an over-current pin, on the controller the
  processor package puts that port on.

  @param  self    This protocol.
  @param  socket  The processor socket.
  @param  port    The port, counted across the package's controllers.
  @param  pin     The over-current pin the port reports on.

  @retval EFI_SUCCESS      The map was written.
  @retval EFI_UNSUPPORTED  The package has no such port or pin, the pin
                           belongs to another controller, or the socket's
                           controller has no bus; nothing was written.
**/
typedef EFI_STATUS(EFIAPI* KIV_USB_OVER_CURRENT_MAP)
    KIV_USB_OVER_CURRENT_MAP_PARAMETERS(KIV_INIT_PROTOCOL);

/**
  Disables USB ports of a socket, on the controllers the processor package
  puts them on. A bit once set stays set.

  @param  self       This protocol.
  @param  socket     The processor socket.
  @param  firstMap   Ports of the controllers' first halves, one bit each.
  @param  secondMap  Ports of the controllers' second halves, one bit each.

  @retval EFI_SUCCESS      The ports are disabled.
  @retval EFI_UNSUPPORTED  Port 0 of a half would be disabled without ports 1
                           to 3 of both halves, or the socket's controller
                           has no bus.
**/
typedef EFI_STATUS(EFIAPI* KIV_USB_PORT_DISABLE) KIV_USB_PORT_DISABLE_PARAMETERS(KIV_INIT_PROTOCOL);

#define KIV_EDK2_SLOT(Type, Name, Edk2Type, Edk2Name, Offset) Edk2Type Edk2Name;

///
/// The protocol, slot by slot: Revision, Word2, DataBlock, ResetData,
/// Reserved5, UsbOverCurrentMap, UsbPortDisable, Reserved8, ReadyToBootEvent.
///
struct _KIV_INIT_PROTOCOL {
    KIV_INIT_PROTOCOL_LAYOUT(KIV_EDK2_SLOT)
};

#undef KIV_EDK2_SLOT

#define KIV_EDK2_SLOT_CHECK(Type, Name, Edk2Type, Edk2Name, Offset)       \
    KIV_STATIC_ASSERT(offsetof(KIV_INIT_PROTOCOL, Edk2Name) == (Offset)); \
    KIV_STATIC_ASSERT(sizeof(((KIV_INIT_PROTOCOL*)0)->Edk2Name) ==        \
                      sizeof(((KIV_FACE_NAME(KivInitProtocol)*)0)->Name));
KIV_INIT_PROTOCOL_LAYOUT(KIV_EDK2_SLOT_CHECK)
#undef KIV_EDK2_SLOT_CHECK
KIV_STATIC_ASSERT(sizeof(KIV_INIT_PROTOCOL) == sizeof(KIV_FACE_NAME(KivInitProtocol)));

#endif
