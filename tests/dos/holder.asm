; HOLDER.COM: opens USERS.DAT the way the board does, for the sharing tests
; against a real DOSBox-X. The command tail holds the open mode of INT 21h
; AH=3Dh as two hex digits (sharing mode, then access: "42" is deny none,
; read and write). It makes HELD.TXT when the open succeeded, REFUSED.TXT
; when it failed, waits until GO.TXT appears, closes the file and ends.
        org 100h

start:  mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        dec si
        call read_mode

        mov ah, 3Dh
        mov al, bl
        mov dx, users_dat
        int 21h
        jc refused
        mov [handle], ax
        mov dx, held_txt
        call make_file

.wait:  mov ah, 4Eh             ; GO.TXT there yet?
        xor cx, cx
        mov dx, go_txt
        int 21h
        jnc .go
        mov ah, 86h             ; a BIOS wait of 10 ms
        xor cx, cx
        mov dx, 10000
        int 15h
        jmp .wait

.go:    mov bx, [handle]
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h

refused:
        mov dx, refused_txt
        call make_file
        mov ax, 4C01h
        int 21h

; Creates (or empties) the file named at DX and closes it.
make_file:
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .done
        mov bx, ax
        mov ah, 3Eh
        int 21h
.done:  ret

%include "open_mode.inc"

users_dat   db 'USERS.DAT', 0
held_txt    db 'HELD.TXT', 0
refused_txt db 'REFUSED.TXT', 0
go_txt      db 'GO.TXT', 0
handle      dw 0
