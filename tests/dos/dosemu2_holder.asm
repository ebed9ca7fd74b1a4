; DOSEMU2.COM: the board's open of a file inside a real dosemu2, for the
; sharing tests. dosemu2 boots it as its shell (C:\COMMAND.COM), so it takes
; its orders from C:\MODE.TXT: the open mode of INT 21h AH=3Dh as two hex
; digits (sharing mode, then access: "42" is deny none, read and write), a
; blank, and the DOS path of the file ("42 E:\USERS.DAT"). It makes
; C:\HELD.TXT when the open succeeded, C:\REFUSED.TXT (holding the DOS error
; as four hex digits) when it failed, waits until C:\GO.TXT appears, closes
; the file, makes C:\DONE.TXT and ends dosemu2 itself.
; With "T" and several modes run together before the blank ("T004042 E:\X")
; it only tries each open in turn (closing at once), writes C:\TRIED.TXT
; with a "1" for each open let in and a "0" for each refused, and ends.
        org 100h

start:  mov ax, 3D00h           ; C:\MODE.TXT, read
        mov dx, mode_txt
        int 21h
        jc quit
        mov bx, ax
        mov ah, 3Fh
        mov cx, 127
        mov dx, orders
        int 21h
        jc quit
        mov di, ax
        mov byte [orders + di], 0
        mov ah, 3Eh
        int 21h

        mov si, orders
        cmp byte [si], 'T'
        je try_each
        call read_mode          ; the mode: two hex digits
        inc si                  ; the blank
        call cut_path

        mov ah, 3Dh
        mov al, bl
        int 21h
        jc refused
        mov [handle], ax
        mov dx, held_txt
        mov cx, 0
        call make_file

.wait:  mov ah, 4Eh             ; GO.TXT there yet?
        xor cx, cx
        mov dx, go_txt
        int 21h
        jnc .go
        sti                     ; until the next clock tick
        hlt
        jmp .wait

.go:    mov bx, [handle]
        mov ah, 3Eh
        int 21h
        mov dx, done_txt
        mov cx, 0
        call make_file
        jmp quit

; "T" then hex pairs, a blank, the path: each open tried in turn.
try_each:
        inc si
        mov di, modes
.mode:  cmp byte [si], ' '
        je .path
        call read_mode
        mov [di], bl
        inc di
        jmp .mode
.path:  mov [modes_end], di
        inc si
        call cut_path
        mov si, modes
        mov di, tried
.try:   cmp si, [modes_end]
        je .write
        mov ah, 3Dh
        mov al, [si]
        push dx
        int 21h
        pop dx
        mov byte [di], '0'
        jc .next
        mov byte [di], '1'
        mov bx, ax
        mov ah, 3Eh
        int 21h
.next:  inc si
        inc di
        jmp .try
.write: mov cx, di
        sub cx, tried
        push cx
        mov ah, 3Ch
        xor cx, cx
        mov dx, tried_txt
        int 21h
        pop cx
        jc quit
        mov bx, ax
        mov ah, 40h
        mov dx, tried
        int 21h
        mov ah, 3Eh
        int 21h
        mov dx, done_txt
        mov cx, 0
        call make_file
        jmp quit

refused:
        mov di, error_text      ; the DOS error as four hex digits
        mov cx, 4
.digit: rol ax, 1
        rol ax, 1
        rol ax, 1
        rol ax, 1
        mov bx, ax
        and bx, 0Fh
        mov bl, [hex + bx]
        mov [di], bl
        inc di
        loop .digit
        mov dx, refused_txt
        mov cx, 4
        call make_file
        mov dx, done_txt
        mov cx, 0
        call make_file

quit:   mov ax, 0FFFFh          ; ends dosemu2
        xor bx, bx
        int 0E6h
        mov ax, 4C00h
        int 21h

; Creates the file named at DX holding CX bytes of error_text, and closes it.
make_file:
        push cx
        mov ah, 3Ch
        xor cx, cx
        int 21h
        pop cx
        jc .done
        mov bx, ax
        mov ah, 40h
        mov dx, error_text
        int 21h
        mov ah, 3Eh
        int 21h
.done:  ret

; SI: the path in the orders; DX out: the path, cut at its line end.
cut_path:
        mov dx, si
.cut:   lodsb
        cmp al, 0
        je .done
        cmp al, 13
        je .end
        cmp al, 10
        jne .cut
.end:   mov byte [si - 1], 0
.done:  ret

%include "open_mode.inc"

mode_txt    db 'C:\MODE.TXT', 0
held_txt    db 'C:\HELD.TXT', 0
refused_txt db 'C:\REFUSED.TXT', 0
go_txt      db 'C:\GO.TXT', 0
done_txt    db 'C:\DONE.TXT', 0
hex         db '0123456789ABCDEF'
error_text  db '0000'
tried_txt   db 'C:\TRIED.TXT', 0
handle      dw 0
modes_end   dw 0
modes       times 32 db 0
tried       times 32 db 0
orders      times 128 db 0
